-- Tables of the match database. Runs at every opening of the database, so
-- every statement may be repeated. Rows are inserted by position: keep the
-- column order of each table as it stands.
-- Fight-clock texts live in the columns named game_time.

CREATE TABLE IF NOT EXISTS game (
    game_id           INTEGER,
    stage             TEXT,
    round             INTEGER,
    red_team_id       INTEGER,
    red_team_name     TEXT,
    red_team_draw     TEXT,
    red_team_emblem   TEXT,
    red_college_name  TEXT,
    red_college_logo  TEXT,
    blue_team_id      INTEGER,
    blue_team_name    TEXT,
    blue_team_draw    TEXT,
    blue_team_emblem  TEXT,
    blue_college_name TEXT,
    blue_college_logo TEXT,
    red_score         INTEGER,
    blue_score        INTEGER
);

CREATE TABLE IF NOT EXISTS hpchange (
    game_id      INTEGER,
    hpchange_id  INTEGER,
    robot_number INTEGER,
    game_time    TEXT,
    attack_type  INTEGER,
    symbol       TEXT,
    data_hp      INTEGER,
    event_name   TEXT,
    overflow     REAL
);

CREATE TABLE IF NOT EXISTS gps (
    game_id   INTEGER,
    robot_id  INTEGER,
    game_time TEXT,
    x         REAL,
    y         REAL,
    z         REAL,
    compass   REAL
);

CREATE TABLE IF NOT EXISTS score (
    game_id       INTEGER,
    winner_team   INTEGER,
    win_reason    TEXT,
    start_time    TEXT,
    time_interval INTEGER
);

CREATE TABLE IF NOT EXISTS robot_info (
    game_id   INTEGER,
    robot_id  INTEGER,
    game_time TEXT,
    hp        INTEGER,
    voltage   REAL,
    amperage  REAL,
    power     REAL,
    rssi      INTEGER
);

CREATE TABLE IF NOT EXISTS weapon_fire (
    game_id      INTEGER,
    robot_number INTEGER,
    game_time    TEXT,
    bullet_type  TEXT,
    speed        REAL,
    frequency    REAL
);

CREATE TABLE IF NOT EXISTS remainhp (
    game_id      INTEGER,
    robot_number INTEGER,
    hp           INTEGER,
    status       INTEGER
);

CREATE TABLE IF NOT EXISTS magazine (
    game_id            INTEGER,
    magazine_id        INTEGER,
    game_time          TEXT,
    append_bullets_num INTEGER
);

CREATE TABLE IF NOT EXISTS mainbuff (
    game_id     INTEGER,
    mainbuff_id INTEGER,
    game_time   TEXT,
    status      INTEGER,
    robot_id    INTEGER
);

CREATE TABLE IF NOT EXISTS pillar (
    game_id   INTEGER,
    pillar_id INTEGER,
    game_time TEXT,
    status    INTEGER
);

CREATE TABLE IF NOT EXISTS shortcut (
    game_id     INTEGER,
    shortcut_id INTEGER,
    game_time   TEXT,
    status      INTEGER
);

CREATE TABLE IF NOT EXISTS airport (
    game_id    INTEGER,
    airport_id INTEGER,
    game_time  TEXT,
    status     INTEGER
);

CREATE TABLE IF NOT EXISTS robot_data_statistics (
    game_id          INTEGER,
    robot_type       INTEGER,
    robot_id         INTEGER,
    remain_hp        INTEGER,
    shoot_num_normal INTEGER,
    shoot_num_golf   INTEGER,
    mileage          REAL,
    max_speed        REAL,
    recover_hp       INTEGER,
    freeze_num       INTEGER,
    land_island      INTEGER
);

CREATE TABLE IF NOT EXISTS team_data_statistics (
    game_id           INTEGER,
    team_id           INTEGER,
    remain_total_hp   INTEGER,
    kill_num          INTEGER,
    add_bullets       INTEGER,
    shoot_num         INTEGER,
    hit_rate          REAL,
    make_attack_harm  INTEGER,
    foul_num          INTEGER,
    pillar_achieved   INTEGER,
    airport_achieved  INTEGER,
    mainbuff_achieved INTEGER,
    recover_hp        INTEGER,
    first_landed      TEXT
);

CREATE TABLE IF NOT EXISTS punishment (
    game_id     INTEGER,
    game_time   TEXT,
    punish_type INTEGER,
    team_id     INTEGER
);
