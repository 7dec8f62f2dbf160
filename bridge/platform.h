// The bridge's platform layer: where its files and peers are (each with an
// environment override), the one runner for the module's shell tools, and the
// careful file handling of the update path (key file, signature, install).
#pragma once

#include <netinet/in.h>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// ---- overrides -------------------------------------------------------------
// Every location has a default for the radio module and a LINKRELAY_* variable.
std::string lr_tty_path();         // LINKRELAY_TTY          /dev/ttyATH0
std::string lr_server_address();   // LINKRELAY_SERVER       192.168.1.2:62101
std::string lr_broadcast_address();// LINKRELAY_BROADCAST    192.168.1.255:60000
std::string lr_ifname();           // LINKRELAY_IFNAME       wlan0
std::string lr_rcs_path();         // LINKRELAY_RCS          /etc/init.d/rcS
std::string lr_update_dir();       // LINKRELAY_UPDATE_DIR   /tmp/linkrelay_update
std::string lr_sbin_dir();         // LINKRELAY_SBIN         /sbin
std::string lr_keyfile_path();     // LINKRELAY_KEYFILE      /etc/linkrelay/update.key
std::string lr_pubkey_path();      // LINKRELAY_PUBKEY       /etc/linkrelay/update_pub.pem
std::string lr_wifi_secrets_path();// LINKRELAY_WIFI_SECRETS /etc/linkrelay/wifi.secrets

constexpr uint16_t SERVER_PORT = 62101;
constexpr uint16_t CLIENT_PORT = 60000;

// Parses "a.b.c.d" or "a.b.c.d:port" (port 1-65535) into out; defaultPort
// when no port is given. False on anything else.
bool lr_parse_address(const std::string &text, uint16_t defaultPort, sockaddr_in *out);

// ---- command runner ----------------------------------------------------------
// A command is its argument vector; the tool is looked up on PATH and run
// without a shell, so no text from outside can change what runs.
using Argv = std::vector<std::string>;

// Runs the commands as a pipeline (each one's output into the next one's input),
// reads at most n bytes of the last one's output into buf, then waits for all of
// them. The buffer is not terminated. Returns the bytes read, -1 when a command
// could not be started.
int get_popen_result(const std::vector<Argv> &pipeline, char *buf, int n);
// Runs one command with the bridge's own output and waits for it; its exit
// status, or -1 when it could not be started.
int run_command(const Argv &argv);
// Starts one command in the background with its input and output on /dev/null
// and does not wait; 0, or -1 when it could not be started. Finished background
// commands are reaped by later runner calls.
int run_background(const Argv &argv);

// Makes sure descriptors 0-2 are open (on /dev/null), so no descriptor the
// bridge opens later lands on one of them.
void lr_ensure_std_fds();

// ---- secrets -----------------------------------------------------------------
// Reads the update key (32 bytes, the first 16 are the AES-128 key) and the
// initialisation vector from the key file. The file must be a regular file
// readable by its owner (root or the bridge's user) only. Lines:
//   key=<64 hex digits>   iv=<32 hex digits>   (# starts a comment)
// On failure why says what is wrong (never any key material).
bool lr_load_update_key(uint8_t key[32], uint8_t iv[16], std::string *why);

// Reads one pass phrase from the Wi-Fi secrets file (lines name=value) and
// checks its form: "ready" is 8 decimal digits, "side" 8 lower-case letters or
// digits. The file is checked as the key file is: a regular file owned by root
// or the bridge's user, readable by its owner only. False when the file is
// refused (why says why, never a phrase) or the phrase is missing or malformed.
bool lr_load_wifi_secret(const char *name, std::string *value, std::string *why = nullptr);

// ---- update files ------------------------------------------------------------
// Opens (creating it with mode 0700 when missing) the private update directory.
// Refuses a symbolic link, a non-directory or one owned by another user, and
// takes away any group/other access. A directory descriptor or -1.
int lr_open_update_dir(std::string *why);
constexpr const char *UPDATE_FILE_NAME = "linkrelay";
std::string lr_update_file_path(); // <update dir>/linkrelay

// Ed25519 signature check of an update image: the last 64 bytes of data are
// the signature over everything before them, checked with the public key in
// LINKRELAY_PUBKEY (PEM). True only for a good signature.
constexpr size_t UPDATE_SIGNATURE_SIZE = 64;
bool lr_verify_image_signature(const uint8_t *data, size_t len, std::string *why);

// Installs image as <sbin>/linkrelay with mode 0755: written to a new name,
// synced, the current program kept as <sbin>/linkrelay_backup, then renamed
// into place. On failure the installed program is left as it was. 0 or -1.
int lr_install_program(const uint8_t *image, size_t len, std::string *why);

// Reads a whole regular file (not through a symbolic link) of at most maxSize bytes.
bool lr_read_file(const std::string &path, size_t maxSize, std::vector<uint8_t> *out, std::string *why);
