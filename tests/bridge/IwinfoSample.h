// What iwinfo prints on a module joined to the field's network as a station:
// link quality 55 and the network Kovrant-red.
#pragma once

// Canned tool output held as one string: the compiler joins the adjacent literals, so each piece
// must carry its own newline, and the last adds a blank line to end the record. The serial
// benchmark writes it to the sandbox's iwinfo output file before starting any relay. The quality
// is a count out of 70, not a percentage: 55/70 is about 79 %.
inline constexpr const char *kStationIwinfo = "wlan0     ESSID: \"Kovrant-red\"\n"
                                              "          Access Point: 02:11:22:33:44:55\n"
                                              "          Mode: Client  Channel: 6 (2.437 GHz)\n"
                                              "          Tx-Power: 20 dBm  Link Quality: 55/70\n"
                                              "          Signal: -55 dBm  Noise: -95 dBm\n"
                                              "          Bit Rate: 65.0 MBit/s\n"
                                              "          Encryption: WPA2 PSK (CCMP)\n"
                                              "          Type: nl80211  HW Mode(s): 802.11bgn\n"
                                              "          Hardware: unknown [Generic MAC80211]\n"
                                              "          TX power offset: unknown\n"
                                              "          Frequency offset: unknown\n"
                                              "          Supports VAPs: yes  PHY name: phy0\n\n";
