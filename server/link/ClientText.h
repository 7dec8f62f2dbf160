// Texts that come from team clients (login names, text messages): decoded
// from the local 8-bit encoding (GBK), cut to a fixed length and made safe
// for a log line, a label or a database row.
#pragma once

#include <QString>

#include <cstddef>
#include <string>

// A client's name is kept to 32 characters, a text message to 256. A longer
// text is cut there before it reaches the console, the log file, the panels
// or the database.
constexpr int CLIENT_NAME_MAX_CHARS = 32;
constexpr int CLIENT_MESSAGE_MAX_CHARS = 256;

// The client's bytes as text of at most maxChars characters (a character
// outside the basic plane is never split), with control characters and line
// breaks replaced by '?', so a client can neither forge log lines nor drive
// the terminal.
QString clientText(const std::string &bytes, int maxChars);
