// What the web client asks about the field devices when it reports them: is
// device `index` online (0/1 big runes, 2/3 airports, 4/5 bullet stations,
// 6 the island's central controller). The main window answers.
#pragma once

class checkOnlineCallback
{
public:
    virtual ~checkOnlineCallback() = default;
    virtual bool checkOnline(int index) = 0;
};
