/*
 * Carries recording calls from the proxy's thread to the recording thread and turns them into
 * table rows. The sqlWorker constructor wires its signals to the worker's slots, so a call becomes
 * a queued event, then a value list built by the helpers below, then an insert through store().
 * Rows take their first value from gameId, which appendgame sets, so a match runs openTransaction,
 * appendgame, the other rows, then commit or rollback. The worker's state, m_failedRows above all,
 * is touched in the recording thread once that thread runs, and therefore needs no lock.
 */
#include "sqlWorker.h"

#include "ConsoleLog.h"
#include "LogTypes.h"
#include "RecordsOutput.h"

#include <QMetaType>

#include <charconv>
#include <climits>
#include <cmath>
#include <system_error>

namespace {

// Value kinds of a row.
QVariant unsignedValue(quint32 v) { return QVariant(static_cast<qint64>(v)); }
// The uint8_t and uint16_t arguments of the row slots widen to int here without loss.
QVariant integerValue(int v) { return QVariant(v); }
// Text is stored verbatim; an empty text is stored as '' rather than NULL.
QVariant textValue(const QString &v) { return QVariant(v.isNull() ? QString(QLatin1String("")) : v); }
// A real is stored with six significant digits, exactly as printf's "%.6g"
// writes it: a tie in the seventh digit rounds to even (123456.5 -> 123456),
// which Qt's own number formatting does not do. to_chars formats as printf
// does in the C locale, whatever the process's locale.
QVariant realValue(float v)
{
    // Widening is exact but exposes the float's binary error: 0.1f becomes 0.10000000149..., which
    // the rounding below brings back to 0.1.
    const double d = static_cast<double>(v);
    // Infinities and NaN have no digits to round, so they skip the trip through text.
    if (!std::isfinite(d))
        return QVariant(d);
    // Six significant digits with sign, point and exponent, such as -1.17549e-38, take 12
    // characters, well within the buffer.
    char text[32];
    const std::to_chars_result written =
        std::to_chars(text, text + sizeof text, d, std::chars_format::general, 6);
    // Starts as the unrounded value, so a failed formatting still yields a usable number.
    double rounded = d;
    if (written.ec == std::errc())
        std::from_chars(text, written.ptr, rounded);
    // Example: 3.14159274 is written as "3.14159" and read back as the double nearest to 3.14159.
    return QVariant(rounded);
}

// A queued connection copies its arguments through Qt's meta-type system and looks them up by the
// type name in the signal's signature. Without these names Qt cannot queue the calls that carry
// such arguments, and the rows would not arrive.
void registerRecordingTypes()
{
    qRegisterMetaType<uint8_t>("uint8_t");
    qRegisterMetaType<uint16_t>("uint16_t");
    qRegisterMetaType<gps_data_t>("gps_data_t");
    qRegisterMetaType<current_game_info_t>("current_game_info_t");
}

} // namespace

namespace INNER_CALLED {

// Built in the creator's thread and moved afterwards. The parent must be null, because Qt refuses
// to move an object that has a parent to another thread.
worker::worker(const QString &connectionName, const QString &sqlScriptPath)
    : QObject(nullptr), SQLiteInterface(connectionName, sqlScriptPath)
{
    // Logs the creating thread; _commit logs the recording thread, so the two lines show whether
    // the move took effect.
    recordsPrintLine(QStringLiteral("current thread of worker's construction:: %1").arg(currentThreadIdText()));
}

// Reached through the deleteLater tied to the thread's finished signal, so destruction happens in
// the thread that opened the connection.
worker::~worker() = default;

// Forwards to the proxy's static function, so both classes share one mapping.
int worker::robotNumber(uint8_t robot_type, uint8_t robot_id) const
{
    return sqlWorker::robotNumber(robot_type, robot_id);
}

// A failed opening is not retried here: the row slots then return 1 and count their rows, and the
// next commit reports them besides this alert.
void worker::openInThread()
{
    initDatabase(connectionName, sqlScriptPath);
    m_failedRows = 0;
    if (!isOpen())
        emit alert(tr("The match database cannot be written, no match will be recorded: %1").arg(openError()));
}

// Hands its argument back unchanged, so a slot can count the failure and return its code in one
// expression.
int worker::rowFailed(int result)
{
    // Stops at INT_MAX, since incrementing past it would be undefined behaviour for a signed int.
    if (m_failedRows < INT_MAX)
        ++m_failedRows;
    return result;
}

// Common end of the row slots. Throttling affects the log line alone: a failure whose line is held
// back is still counted, so the total reported at commit stays complete.
int worker::store(const char *table, const char *tag, const QVector<QVariant> &values)
{
    QString error;
    if (insertRow(table, values, &error))
        return 0;
    int heldBack = 0;
    // The null test comes first, so a row without a tag never reaches the throttle. When a line is
    // admitted after, say, 40 were held back, it carries that number, and the gap in the log is
    // visible.
    if (tag != nullptr && m_rowErrorLines.admit(QByteArray(tag), &heldBack)) {
        if (heldBack > 0)
            consoleLog(CONSOLE_ERROR, tag, "%s (%d more lines like it not shown)", error.toLocal8Bit().constData(),
                       heldBack);
        else
            consoleLog(CONSOLE_ERROR, tag, "%s", error.toLocal8Bit().constData());
    }
    return rowFailed(2);
}

void worker::reportFailedRows(const QString &text)
{
    // A count of zero stays silent, so a match without failures produces neither a log line nor an
    // alert.
    if (m_failedRows > 0) {
        const QString line = text.arg(m_failedRows);
        consoleLog(CONSOLE_WARNING, "DB", "%s", line.toLocal8Bit().constData());
        emit alert(line);
    }
    // Cleared after the text is built; otherwise the next match would report these rows again.
    m_failedRows = 0;
}

// Begins the rows of a match: the id taken here is stamped on the rows that follow until the next
// game row. It must therefore be queued before them.
int worker::appendgame(current_game_info_t gameinfo)
{
    // Checked before gameId changes, so with a closed connection the previous id stays in place.
    if (!isOpen()) {
        recordsPrintLine(QStringLiteral("database is not open!"));
        return rowFailed(1);
    }
    // Set before the insert, so later rows carry the new id even when the game row itself could
    // not be stored.
    gameId = static_cast<quint32>(gameinfo.game_id);
    // The 17 values are bound by position and must follow the table's column order. With a null
    // tag, a failure shows up in the failure count but leaves no error line of its own.
    const int result = store("game", nullptr, {
        unsignedValue(gameId),
        textValue(gameinfo.stage),
        integerValue(gameinfo.round),
        integerValue(gameinfo.red_team.id),
        textValue(gameinfo.red_team.name),
        textValue(gameinfo.red_team.draw),
        textValue(gameinfo.red_team.emblem),
        textValue(gameinfo.red_team.college_name),
        textValue(gameinfo.red_team.college_logo),
        integerValue(gameinfo.blue_team.id),
        textValue(gameinfo.blue_team.name),
        textValue(gameinfo.blue_team.draw),
        textValue(gameinfo.blue_team.emblem),
        textValue(gameinfo.blue_team.college_name),
        textValue(gameinfo.blue_team.college_logo),
        integerValue(gameinfo.red_score),
        integerValue(gameinfo.blue_score),
    });
    if (result == 0)
        consoleLog(CONSOLE_SUCCESS, "DB game", "The gameinfo has been stored.");
    return result;
}

// A macro rather than a function because it has to return from the calling slot. The do/while
// makes it a single statement that takes a semicolon; it fits only worker members returning int.
#define REQUIRE_OPEN()           \
    do {                         \
        if (!isOpen())           \
            return rowFailed(1); \
    } while (0)

int worker::appendhpchange(uint8_t hpchage_id, uint8_t robot_type, uint8_t robot_id, int attack_type,
                           QString current_time, QString hpChangeEventname, uint8_t data_id,
                           QString szSymbol, uint16_t data_hp, float overflow)
{
    Q_UNUSED(data_id) // not stored
    REQUIRE_OPEN();
    // The order here is the table's, not the parameters': the time moves ahead of the attack type,
    // and the event name goes behind the hit points. Swapping two values of the same kind would
    // still compile and store them in the wrong columns.
    return store("hpchange", "HPCHANGE", {
        unsignedValue(gameId),
        integerValue(hpchage_id),
        integerValue(robotNumber(robot_type, robot_id)),
        textValue(current_time),
        integerValue(attack_type),
        textValue(szSymbol),
        integerValue(data_hp),
        textValue(hpChangeEventname),
        realValue(overflow),
    });
}

// No robot type is passed, so the id is stored as given, without the base mapping of
// robotNumber().
int worker::append_gps(uint8_t robot_id, QString current_time, gps_data_t gps)
{
    REQUIRE_OPEN();
    return store("gps", "DB gps", {
        unsignedValue(gameId),
        integerValue(robot_id),
        textValue(current_time),
        realValue(gps.x),
        realValue(gps.y),
        realValue(gps.z),
        realValue(gps.compass),
    });
}

int worker::append_score(uint8_t winnerteam, QString win_reason, QString start_time, int time_interval)
{
    REQUIRE_OPEN();
    // Holds the start time and the interval; no end time is stored.
    return store("score", "DB score", {
        unsignedValue(gameId),
        integerValue(winnerteam),
        textValue(win_reason),
        textValue(start_time),
        integerValue(time_interval),
    });
}

int worker::append_robot_status(uint8_t robot_id, QString current_time, uint16_t hp, float voltage,
                                float current, float power, uint8_t rssi)
{
    REQUIRE_OPEN();
    // The table is named robot_info, unlike the slot. The robot id goes in unmapped, as for gps
    // rows.
    return store("robot_info", "DB robot_info", {
        unsignedValue(gameId),
        integerValue(robot_id),
        textValue(current_time),
        integerValue(hp),
        realValue(voltage),
        realValue(current),
        realValue(power),
        integerValue(rssi),
    });
}

int worker::append_weapon_fire(uint8_t robot_type, uint8_t robot_id, QString current_time,
                               QString bullettype, float speed, float frequence)
{
    REQUIRE_OPEN();
    // The tag is also the throttling key. Other messages logged under "DB" go straight to
    // consoleLog and do not use up this row's allowance.
    return store("weapon_fire", "DB", {
        unsignedValue(gameId),
        integerValue(robotNumber(robot_type, robot_id)),
        textValue(current_time),
        textValue(bullettype),
        realValue(speed),
        realValue(frequence),
    });
}

int worker::append_remain_hp(uint8_t robot_type, uint8_t robot_id, uint16_t hp, int status)
{
    REQUIRE_OPEN();
    // Example: type 0x80 with id 2 is stored as robot 12, whereas another type with id 2 is stored
    // as 2. The row carries no time.
    return store("remainhp", "DB remainhp", {
        unsignedValue(gameId),
        integerValue(robotNumber(robot_type, robot_id)),
        integerValue(hp),
        integerValue(status),
    });
}

int worker::append_magazine(int magazine_id, QString time, int append_bullets_num)
{
    REQUIRE_OPEN();
    return store("magazine", "DB Magazine", {
        unsignedValue(gameId),
        integerValue(magazine_id),
        textValue(time),
        integerValue(append_bullets_num),
    });
}

int worker::append_mainbuff(int mianbuff_id, QString time, int status, int robot_id)
{
    REQUIRE_OPEN();
    // robot_id arrives without a type and is stored as given.
    return store("mainbuff", "DB Mainbuff", {
        unsignedValue(gameId),
        integerValue(mianbuff_id),
        textValue(time),
        integerValue(status),
        integerValue(robot_id),
    });
}

int worker::append_pillar(int pillar_id, QString time, int status)
{
    REQUIRE_OPEN();
    // Pillar, shortcut and airport rows share this shape of game, object, time and status, but
    // each goes to its own table.
    return store("pillar", "DB Pillar", {
        unsignedValue(gameId), integerValue(pillar_id), textValue(time), integerValue(status),
    });
}

int worker::append_shortcut(int shortcut_id, QString time, int status)
{
    REQUIRE_OPEN();
    return store("shortcut", "DB Shortcut", {
        unsignedValue(gameId), integerValue(shortcut_id), textValue(time), integerValue(status),
    });
}

int worker::append_airport(int airport_id, QString time, int status)
{
    REQUIRE_OPEN();
    return store("airport", "DB Airport", {
        unsignedValue(gameId), integerValue(airport_id), textValue(time), integerValue(status),
    });
}

int worker::append_robot_data_statistics(int robot_type, int robot_id, int remain_hp, int shot_num_normal,
                                         int shot_num_golf, float miliage, float max_speed, int recover_hp,
                                         int freeze_num, int land_island)
{
    REQUIRE_OPEN();
    // Type and id have columns of their own here, so the id is not folded through robotNumber().
    // Only the two float values pass through the six-digit rounding.
    return store("robot_data_statistics", "DB robot data", {
        unsignedValue(gameId),
        integerValue(robot_type),
        integerValue(robot_id),
        integerValue(remain_hp),
        integerValue(shot_num_normal),
        integerValue(shot_num_golf),
        realValue(miliage),
        realValue(max_speed),
        integerValue(recover_hp),
        integerValue(freeze_num),
        integerValue(land_island),
    });
}

int worker::append_team_data_statistics(int team_id, int remain_total_hp, int kill_num, int add_bullets,
                                        int shoot_num, float hit_rate, int make_attack_harm, int foul_num,
                                        int pillar, int airport_achieved, int mainbuff_achieved,
                                        int recover_hp, QString first_landed)
{
    REQUIRE_OPEN();
    // Fourteen values, most of them plain ints, so the compiler cannot catch a swapped pair; keep
    // the order in step with the table. hit_rate is the single real.
    return store("team_data_statistics", "DB team data", {
        unsignedValue(gameId),
        integerValue(team_id),
        integerValue(remain_total_hp),
        integerValue(kill_num),
        integerValue(add_bullets),
        integerValue(shoot_num),
        realValue(hit_rate),
        integerValue(make_attack_harm),
        integerValue(foul_num),
        integerValue(pillar),
        integerValue(airport_achieved),
        integerValue(mainbuff_achieved),
        integerValue(recover_hp),
        textValue(first_landed),
    });
}

int worker::append_punish(QString current_time, int punish_type, int team_id)
{
    REQUIRE_OPEN();
    // Here the time directly follows the game id, ahead of the type and the team.
    return store("punishment", "DB punishment", {
        unsignedValue(gameId), textValue(current_time), integerValue(punish_type), integerValue(team_id),
    });
}

#undef REQUIRE_OPEN

void worker::m_openTransaction()
{
    // Rows that failed while no transaction was open (after the last commit)
    // belong to no match: they are reported as the next match begins. While
    // a transaction is still open the request fails and its count goes on.
    if (!inTransaction())
        reportFailedRows(tr("%1 rows written between matches could not be stored in the database"));
    // The result is ignored on purpose of flow: when a transaction is already open, the rows that
    // follow simply join it.
    transaction();
}

// Ends a match in a fixed order: commit, discard on refusal, alerts, then the result. Example:
// with 3 failed rows and a successful commit, the other rows are kept, the alert names 3, and
// commitResult carries false.
void worker::_commit()
{
    recordsPrintLine(QStringLiteral("current thread of commit is %1").arg(currentThreadIdText()));
    // Read before commit(), which changes the flag when it succeeds. It separates a refused
    // commit, where rows are lost, from a commit with nothing open.
    const bool hadTransaction = inTransaction();
    // Copied now because reportFailedRows() resets the counter before the final result is worked
    // out.
    const int failed = m_failedRows;
    const bool ok = commit();
    recordsPrintLine(ok ? QStringLiteral("commit successfully!") : QStringLiteral("commit failed!"));
    if (!ok) {
        // Fetched before rollback(), whose own work on the connection could replace the error
        // text.
        const QString why = lastErrorText();
        consoleLog(CONSOLE_ERROR, "DB", "Commit failed: %s", why.toLocal8Bit().constData());
        if (hadTransaction) {
            // What the database did not take is discarded, so the next match
            // begins a transaction of its own instead of carrying these rows.
            rollback();
            emit alert(tr("The rows of this match were lost: the database refused to commit them (%1)").arg(why));
        }
    }
    // Each match reports its own failed rows, whether or not it was committed.
    reportFailedRows(tr("%1 rows of this match could not be stored in the database"));
    // A match with rows missing is not reported as stored.
    emit commitResult(ok && failed == 0);
}

// The failed rows belonged to the discarded match, so their count goes with it unreported. When
// nothing was open the count stays, and the next m_openTransaction() reports it. gameId is left as
// it is.
void worker::m_rollback()
{
    const bool ok = rollback();
    if (ok) {
        consoleLog(CONSOLE_WARNING, "DB", "match rows rolled back");
        m_failedRows = 0;
    }
}

} // namespace INNER_CALLED

// ---------------------------------------------------------------------------

sqlWorker::sqlWorker(const QString &connectionName, const QString &sqlScriptPath)
    : QObject(nullptr)
{
    // Must come before any signal carrying these types is emitted.
    registerRecordingTypes();

    // Has no parent, and this class never deletes it directly; the finished connection below
    // disposes of it.
    worker = new INNER_CALLED::worker(connectionName, sqlScriptPath);
    // From here on the worker's slots run in the recording thread: Qt compares the emitting thread
    // with the receiver's at each emit and queues the call when they differ.
    worker->moveToThread(&thread);

    using W = INNER_CALLED::worker;
    // Qt still carries out deferred deletions for a thread that has just finished, so the worker
    // is destroyed there after its event loop has ended.
    connect(&thread, &QThread::finished, worker, &QObject::deleteLater);
    // Runs in the recording thread as it starts, before any queued call.
    connect(&thread, &QThread::started, worker, &W::openInThread);
    // These connections share one receiver, and its event queue keeps the order of the emits. That
    // is what puts a match's rows between its opening and its commit.
    connect(this, &sqlWorker::__commit, worker, &W::_commit);
    connect(this, &sqlWorker::_appendgame, worker, &W::appendgame);
    connect(this, &sqlWorker::_appendhpchange, worker, &W::appendhpchange);
    connect(this, &sqlWorker::_append_gps, worker, &W::append_gps);
    connect(this, &sqlWorker::_append_score, worker, &W::append_score);
    connect(this, &sqlWorker::_append_robot_status, worker, &W::append_robot_status);
    connect(this, &sqlWorker::_append_weapon_fire, worker, &W::append_weapon_fire);
    connect(this, &sqlWorker::_append_remain_hp, worker, &W::append_remain_hp);
    connect(this, &sqlWorker::_append_punish, worker, &W::append_punish);
    connect(this, &sqlWorker::_append_magazine, worker, &W::append_magazine);
    connect(this, &sqlWorker::_append_mainbuff, worker, &W::append_mainbuff);
    connect(this, &sqlWorker::_append_pillar, worker, &W::append_pillar);
    connect(this, &sqlWorker::_append_shortcut, worker, &W::append_shortcut);
    connect(this, &sqlWorker::_append_airport, worker, &W::append_airport);
    connect(this, &sqlWorker::_append_robot_data_statistics, worker, &W::append_robot_data_statistics);
    connect(this, &sqlWorker::_append_team_data_statistics, worker, &W::append_team_data_statistics);
    connect(this, &sqlWorker::_openTransaction, worker, &W::m_openTransaction);
    connect(this, &sqlWorker::_rollback, worker, &W::m_rollback);
    // The two connections back are queued the other way, so they need a running event loop in the
    // proxy's thread to be delivered.
    connect(worker, &W::alert, this, &sqlWorker::onWorkerAlert);
    connect(worker, &W::commitResult, this, &sqlWorker::commitResult);

    // The start-up's connection of the same name is closed here, in the
    // thread that opened it, before the recording thread opens its own.
    SQLiteInterface::releaseConnection(connectionName);

    // Comes last: the started signal must already be connected, or the database would never be
    // opened.
    thread.start();
}

sqlWorker::~sqlWorker()
{
    // The quit goes into the recording thread's queue behind every call made
    // so far: a commit asked for just before the program closes still runs.
    // What is not committed by then is discarded when the worker closes its
    // connection.
    QMetaObject::invokeMethod(
        worker, [] { QThread::currentThread()->quit(); }, Qt::QueuedConnection);
    // Blocks until the queued writes are done; destroying a QThread that still runs aborts the
    // program. Notices the worker sends meanwhile are not delivered, as this object is gone before
    // its thread handles events again.
    thread.wait();
}

// Returns before the transaction begins, and its outcome is not passed back. Call it before
// appendgame() so that the game row falls inside.
void sqlWorker::openTransaction() { emit _openTransaction(); }

// Gives the two bases numbers of their own, since their ids 1 and 2 would otherwise match those of
// other robots. Examples: (0x80, 1) gives 11, (0x80, 3) gives 3, (1, 2) gives 2.
int sqlWorker::robotNumber(uint8_t type, uint8_t id)
{
    if (type == 0x80 && id == 1)
        return 11;
    if (type == 0x80 && id == 2)
        return 12;
    return id;
}

// Returning says nothing about success; the outcome arrives later through _commitResult.
void sqlWorker::commit() { emit __commit(); }

void sqlWorker::appendgame(current_game_info_t gameinfo)
{
    // Registering a type again returns the same id, so repeating it on each call has no further
    // effect.
    qRegisterMetaType<current_game_info_t>("current_game_info_t");
    emit _appendgame(gameinfo);
}

void sqlWorker::appendhpchange(uint8_t hpchage_id, uint8_t robot_type, uint8_t robot_id, int attack_type,
                               QString current_time, QString hpChangeEventname, uint8_t data_id,
                               QString szSymbol, uint16_t data_hp, float overflow)
{
    // The arguments are copied into the queued event, so the caller's strings may change or go
    // away at once. data_id travels along although the worker does not store it.
    emit _appendhpchange(hpchage_id, robot_type, robot_id, attack_type, current_time, hpChangeEventname,
                         data_id, szSymbol, data_hp, overflow);
}

void sqlWorker::append_gps(uint8_t robot_id, QString current_time, gps_data_t gps)
{
    // The struct is copied whole, which relies on the registration made in the constructor.
    emit _append_gps(robot_id, current_time, gps);
}

void sqlWorker::append_score(uint8_t winnerteam, QString win_reason, QString start_time, int time_interval)
{
    emit _append_score(winnerteam, win_reason, start_time, time_interval);
}

void sqlWorker::append_robot_status(uint8_t robot_id, QString current_time, uint16_t hp, float voltage,
                                    float current, float power, uint8_t rssi)
{
    emit _append_robot_status(robot_id, current_time, hp, voltage, current, power, rssi);
}

void sqlWorker::append_weapon_fire(uint8_t robot_type, uint8_t robot_id, QString current_time,
                                   QString bullettype, float speed, float frequence)
{
    emit _append_weapon_fire(robot_type, robot_id, current_time, bullettype, speed, frequence);
}

void sqlWorker::append_remain_hp(uint8_t robot_type, uint8_t robot_id, uint16_t hp, int status)
{
    emit _append_remain_hp(robot_type, robot_id, hp, status);
}

void sqlWorker::append_punish(QString current_time, int punish_type, int team_id)
{
    emit _append_punish(current_time, punish_type, team_id);
}

void sqlWorker::append_magazine(int magazine_id, QString time, int append_bullets_num)
{
    emit _append_magazine(magazine_id, time, append_bullets_num);
}

void sqlWorker::append_mainbuff(int mianbuff_id, QString time, int status, int robot_id)
{
    emit _append_mainbuff(mianbuff_id, time, status, robot_id);
}

void sqlWorker::append_pillar(int pillar_id, QString time, int status)
{
    emit _append_pillar(pillar_id, time, status);
}

void sqlWorker::append_shortcut(int shortcut_id, QString time, int status)
{
    emit _append_shortcut(shortcut_id, time, status);
}

void sqlWorker::append_airport(int airport_id, QString time, int status)
{
    emit _append_airport(airport_id, time, status);
}

void sqlWorker::append_robot_data_statistics(int robot_type, int robot_id, int remain_hp, int shot_num_normal,
                                             int shot_num_golf, float miliage, float max_speed, int recover_hp,
                                             int freeze_num, int land_island)
{
    // Arguments pass by position through signal and slot alike, so a change of order has to be
    // made in the proxy, the signal and the worker together.
    emit _append_robot_data_statistics(robot_type, robot_id, remain_hp, shot_num_normal, shot_num_golf, miliage,
                                       max_speed, recover_hp, freeze_num, land_island);
}

void sqlWorker::append_team_data_statistics(int team_id, int remain_total_hp, int kill_num, int add_bullets,
                                            int shoot_num, float hit_rate, int make_attack_harm, int foul_num,
                                            int pillar, int airport_achieved, int mainbuff_achieved,
                                            int recover_hp, QString first_landed)
{
    emit _append_team_data_statistics(team_id, remain_total_hp, kill_num, add_bullets, shoot_num, hit_rate,
                                      make_attack_harm, foul_num, pillar, airport_achieved, mainbuff_achieved,
                                      recover_hp, first_landed);
}

// Runs in the proxy's thread and re-emits there, so listeners are not called directly from the
// recording thread.
void sqlWorker::commitResult(bool status) { emit _commitResult(status); }

// Queued behind the rows already sent, so those are written first and then discarded with the
// rest.
void sqlWorker::rollback() { emit _rollback(); }

void sqlWorker::onWorkerAlert(QString text)
{
    // The log type is fixed here; the worker supplies the text alone.
    emit appendServerLog(text, LOG_TYPE_ALERT);
}
