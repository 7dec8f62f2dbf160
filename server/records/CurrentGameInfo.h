// The current game of the competition schedule and one team of it, as the
// web client keeps them and the recording thread stores them in the game
// row. Copied member-wise; travels through queued calls by value.
#pragma once

#include <QMetaType>
#include <QString>

struct team_info_t {
    int id = 0;           // the side's id on the competition server
    QString name;         // team name
    QString draw;
    QString emblem;
    QString college_name;
    QString college_logo;
};

struct current_game_info_t {
    QString stage;        // stage of the competition, as the server names it
    int round = 0;        // round within the stage
    int game_id = 0;      // 0: no game scheduled
    team_info_t blue_team;
    team_info_t red_team;
    int red_score = 0;    // rounds won in the series
    int blue_score = 0;

    // The values when no game is scheduled: red team 1, blue team 2.
    current_game_info_t()
    {
        red_team.id = 1;
        blue_team.id = 2;
    }
};

Q_DECLARE_METATYPE(current_game_info_t)
