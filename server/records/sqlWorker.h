// The recording thread. sqlWorker is the main thread's proxy: each recording
// call re-emits its arguments as a queued signal and returns at once; the
// worker, which lives in the proxy's own thread and holds the only database
// connection, writes one row per call, in the order of the calls, inside the
// match's transaction, and reports each commit back through _commitResult.
#pragma once

#include "CurrentGameInfo.h"
#include "LogThrottle.h"
#include "SQLiteInterface.h"
#include "RobotProtocol.h" // gps_data_t

#include <QObject>
#include <QString>
#include <QThread>

#include <cstdint>

namespace INNER_CALLED {

// Writes the rows; lives in the recording thread. Every row slot returns 0
// when the row was stored, 1 when the connection is not open, 2 when the
// statement failed. Rows that fail are counted per match and reported to the
// operator once: at the match's commit, or, for rows written between a
// commit and the next match's transaction, when that transaction begins.
class worker : public QObject, public SQLiteInterface
{
    Q_OBJECT
public:
    worker(const QString &connectionName, const QString &sqlScriptPath);
    ~worker() override;

    // 11 and 12 for the red and the blue base (type 0x80, id 1 or 2), else id.
    int robotNumber(uint8_t robot_type, uint8_t robot_id) const;

    // Game id of the last game row, the first value of every row.
    quint32 currentGameId() const { return gameId; }
    // Rows that failed and have not been reported yet.
    int failedRows() const { return m_failedRows; }

    // The clock that paces the per-row error lines (tests step their own).
    void setLogClock(LogThrottle::Clock clock) { m_rowErrorLines.setClock(std::move(clock)); }

signals:
    // True only when the commit succeeded and no row of the transaction failed.
    void commitResult(bool status);
    // A text for the operator: the database cannot be written, rows of a
    // match failed or were lost. Sent before the commitResult it belongs to.
    void alert(QString text);

public slots:
    int appendgame(current_game_info_t gameinfo);
    int appendhpchange(uint8_t hpchage_id, uint8_t robot_type, uint8_t robot_id, int attack_type,
                       QString current_time, QString hpChangeEventname, uint8_t data_id,
                       QString szSymbol, uint16_t data_hp, float overflow);
    int append_gps(uint8_t robot_id, QString current_time, gps_data_t gps);
    int append_score(uint8_t winnerteam, QString win_reason, QString start_time, int time_interval);
    int append_robot_status(uint8_t robot_id, QString current_time, uint16_t hp, float voltage,
                            float current, float power, uint8_t rssi);
    int append_weapon_fire(uint8_t robot_type, uint8_t robot_id, QString current_time,
                           QString bullettype, float speed, float frequence);
    int append_remain_hp(uint8_t robot_type, uint8_t robot_id, uint16_t hp, int status);
    int append_magazine(int magazine_id, QString time, int append_bullets_num);
    int append_mainbuff(int mianbuff_id, QString time, int status, int robot_id);
    int append_pillar(int pillar_id, QString time, int status);
    int append_shortcut(int shortcut_id, QString time, int status);
    int append_airport(int airport_id, QString time, int status);
    int append_robot_data_statistics(int robot_type, int robot_id, int remain_hp, int shot_num_normal,
                                     int shot_num_golf, float miliage, float max_speed, int recover_hp,
                                     int freeze_num, int land_island);
    int append_team_data_statistics(int team_id, int remain_total_hp, int kill_num, int add_bullets,
                                    int shoot_num, float hit_rate, int make_attack_harm, int foul_num,
                                    int pillar, int airport_achieved, int mainbuff_achieved,
                                    int recover_hp, QString first_landed);
    int append_punish(QString current_time, int punish_type, int team_id);
    void m_openTransaction();
    void _commit();
    // Discards the rows of the open transaction (a match that was reset).
    void m_rollback();
    // Opens the connection; runs in the recording thread before any other call.
    void openInThread();

private:
    // Stores one row; logs the driver's error under `tag` (none when null),
    // at most one line per tag and second.
    int store(const char *table, const char *tag, const QVector<QVariant> &values);
    // Counts a row that could not be stored.
    int rowFailed(int result);
    // Reports the rows counted so far (text with %1 for the count) and
    // starts counting afresh.
    void reportFailedRows(const QString &text);

    quint32 gameId = 0;
    int m_failedRows = 0;
    LogThrottle m_rowErrorLines;
};

} // namespace INNER_CALLED

class sqlWorker : public QObject
{
    Q_OBJECT
public:
    sqlWorker(const QString &connectionName, const QString &sqlScriptPath);
    ~sqlWorker() override;

    // Asks the worker to begin the match's transaction (fails quietly when
    // one is still open).
    void openTransaction();
    // 11 and 12 for the red and the blue base (type 0x80, id 1 or 2), else id.
    static int robotNumber(uint8_t type, uint8_t id);

signals:
    void __commit();
    void _appendgame(current_game_info_t gameinfo);
    void _appendhpchange(uint8_t hpchage_id, uint8_t robot_type, uint8_t robot_id, int attack_type,
                         QString current_time, QString hpChangeEventname, uint8_t data_id,
                         QString szSymbol, uint16_t data_hp, float overflow);
    void _append_gps(uint8_t robot_id, QString current_time, gps_data_t gps);
    void _append_score(uint8_t winnerteam, QString win_reason, QString start_time, int time_interval);
    void _append_robot_status(uint8_t robot_id, QString current_time, uint16_t hp, float voltage,
                              float current, float power, uint8_t rssi);
    void _append_weapon_fire(uint8_t robot_type, uint8_t robot_id, QString current_time,
                             QString bullettype, float speed, float frequence);
    void _append_remain_hp(uint8_t robot_type, uint8_t robot_id, uint16_t hp, int status);
    void _append_punish(QString current_time, int punish_type, int team_id);
    void _append_magazine(int magazine_id, QString time, int append_bullets_num);
    void _append_mainbuff(int mianbuff_id, QString time, int status, int robot_id);
    void _append_pillar(int pillar_id, QString time, int status);
    void _append_shortcut(int shortcut_id, QString time, int status);
    void _append_airport(int airport_id, QString time, int status);
    void _append_robot_data_statistics(int robot_type, int robot_id, int remain_hp, int shot_num_normal,
                                       int shot_num_golf, float miliage, float max_speed, int recover_hp,
                                       int freeze_num, int land_island);
    void _append_team_data_statistics(int team_id, int remain_total_hp, int kill_num, int add_bullets,
                                      int shoot_num, float hit_rate, int make_attack_harm, int foul_num,
                                      int pillar, int airport_achieved, int mainbuff_achieved,
                                      int recover_hp, QString first_landed);
    void _commitResult(bool status);
    void _openTransaction();
    void _rollback();
    // Operator-log line (LOG_TYPE_*): an alert when the database cannot be
    // written, or rows of a match failed or were lost.
    void appendServerLog(QString text, int logType);

public slots:
    void commit();
    void appendgame(current_game_info_t gameinfo);
    void appendhpchange(uint8_t hpchage_id, uint8_t robot_type, uint8_t robot_id, int attack_type,
                        QString current_time, QString hpChangeEventname, uint8_t data_id,
                        QString szSymbol, uint16_t data_hp, float overflow);
    void append_gps(uint8_t robot_id, QString current_time, gps_data_t gps);
    void append_score(uint8_t winnerteam, QString win_reason, QString start_time, int time_interval);
    void append_robot_status(uint8_t robot_id, QString current_time, uint16_t hp, float voltage,
                             float current, float power, uint8_t rssi);
    void append_weapon_fire(uint8_t robot_type, uint8_t robot_id, QString current_time,
                            QString bullettype, float speed, float frequence);
    void append_remain_hp(uint8_t robot_type, uint8_t robot_id, uint16_t hp, int status);
    void append_punish(QString current_time, int punish_type, int team_id);
    void append_magazine(int magazine_id, QString time, int append_bullets_num);
    void append_mainbuff(int mianbuff_id, QString time, int status, int robot_id);
    void append_pillar(int pillar_id, QString time, int status);
    void append_shortcut(int shortcut_id, QString time, int status);
    void append_airport(int airport_id, QString time, int status);
    void append_robot_data_statistics(int robot_type, int robot_id, int remain_hp, int shot_num_normal,
                                      int shot_num_golf, float miliage, float max_speed, int recover_hp,
                                      int freeze_num, int land_island);
    void append_team_data_statistics(int team_id, int remain_total_hp, int kill_num, int add_bullets,
                                     int shoot_num, float hit_rate, int make_attack_harm, int foul_num,
                                     int pillar, int airport_achieved, int mainbuff_achieved,
                                     int recover_hp, QString first_landed);
    void commitResult(bool status);
    // Discards the rows of the open match transaction. The main window calls
    // it on Reset and on a new Start while a match is open, so an aborted
    // match's rows are never committed with the next match.
    void rollback();
    // Passes a notice of the worker on as an alert line of the operator log.
    void onWorkerAlert(QString text);

private:
    QThread thread;
    INNER_CALLED::worker *worker = nullptr;
};
