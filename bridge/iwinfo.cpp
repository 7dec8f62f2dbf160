#include "iwinfo.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The lines grep reads: every newline ends one, and text after the last
// newline is one more.
std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t eol = text.find('\n', pos);
        if (eol == std::string::npos)
            eol = text.size();
        out.push_back(text.substr(pos, eol - pos));
        pos = eol + 1;
    }
    return out;
}

char asciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// grep -i: the line holds word (lower case) in any letter case.
bool containsIgnoringCase(const std::string &line, const char *word)
{
    const size_t n = std::strlen(word);
    for (size_t i = 0; i + n <= line.size(); ++i) {
        size_t k = 0;
        while (k < n && asciiLower(line[i + k]) == word[k])
            ++k;
        if (k == n)
            return true;
    }
    return false;
}

// grep -i word over the whole text. grep takes text with a NUL byte for a
// binary file and prints none of its lines.
std::vector<std::string> grepIgnoringCase(const std::string &text, const char *word)
{
    std::vector<std::string> out;
    if (text.find('\0') != std::string::npos)
        return out;
    for (std::string &line : lines(text)) {
        if (containsIgnoringCase(line, word))
            out.push_back(std::move(line));
    }
    return out;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// awk's default splitting: fields are runs of non-blanks; the n-th (from 1),
// empty when the line has fewer.
std::string blankField(const std::string &line, int n)
{
    size_t pos = 0;
    for (int field = 1;; ++field) {
        while (pos < line.size() && isBlank(line[pos]))
            ++pos;
        if (pos == line.size())
            return std::string();
        size_t end = pos;
        while (end < line.size() && !isBlank(line[end]))
            ++end;
        if (field == n)
            return line.substr(pos, end - pos);
        pos = end;
    }
}

// awk -F with one character: the n-th (from 1) field between separators,
// empty when there are fewer.
std::string charField(const std::string &line, char sep, int n)
{
    size_t pos = 0;
    for (int field = 1; field < n; ++field) {
        const size_t next = line.find(sep, pos);
        if (next == std::string::npos)
            return std::string();
        pos = next + 1;
    }
    const size_t end = line.find(sep, pos);
    return line.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
}

// The first bytes of a pipeline's output as the heartbeat read them into its
// cleared buffer.
struct FirstBytes {
    explicit FirstBytes(const std::string &output)
    {
        got = output.size() < IWINFO_PIPELINE_READ ? output.size() : IWINFO_PIPELINE_READ;
        std::memcpy(buf, output.data(), got);
    }
    char buf[IWINFO_PIPELINE_READ + 1] = {};
    size_t got = 0;
};

} // namespace

std::string iwinfo_link_output(const std::string &iwinfo)
{
    std::string out;
    for (const std::string &line : grepIgnoringCase(iwinfo, "link"))
        out += charField(blankField(line, 6), '/', 1) + '\n';
    return out;
}

std::string iwinfo_ssid_output(const std::string &iwinfo)
{
    std::string out;
    for (const std::string &line : grepIgnoringCase(iwinfo, "ssid"))
        out += charField(charField(line, '-', 1), '"', 2) + '\n';
    return out;
}

IwinfoReading iwinfo_reading(const std::string &iwinfo)
{
    IwinfoReading r;
    const FirstBytes link(iwinfo_link_output(iwinfo));
    if (link.got > 0) {
        r.haveQuality = true;
        r.quality = static_cast<uint8_t>(std::strtoul(link.buf, nullptr, 10) % 256);
    }
    const FirstBytes ssid(iwinfo_ssid_output(iwinfo));
    if (ssid.got > 0) {
        if (std::strncmp(ssid.buf, "Kovrant", 7) == 0)
            r.kind = 1;
        else if (std::strncmp(ssid.buf, "KV", 2) == 0)
            r.kind = 2;
    }
    return r;
}
