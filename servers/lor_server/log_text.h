#pragma once

// The numbered messages of the adapter log. Their texts, typos and double blanks included, are
// what people and tools grep the shared log for; keep them exactly.

#include <cstdint>
#include <string>

namespace velkin::lor_server::log_text {

std::string Started(const std::string& serial);                                  // 00
// How the server ended: the adapter answered, or was gone; or it was never opened because
// another program holds it, it may not be opened, it is not of a kind this server accepts, or
// it was not seen while a device that cannot be read was.
enum class StopKind {
  kNormal,
  kUnplugged,
  kInUse,
  kNoPermission,
  kNotAccepted,
  kUnreadableDevice
};
std::string Stopped(const std::string& serial, int32_t status, StopKind kind);  // 01
std::string Terminated(const std::string& serial);                               // 02
std::string DebugMode(const std::string& serial);                                // 20
std::string Checking(const std::string& serial);                                 // 31
std::string ListDevicesCall();                                                   // 31.01
std::string ListDevicesOk();                                                     // 31.02
std::string DeviceCount(int32_t count);                                          // 31.03
std::string Scanning(int32_t index, int32_t count, const std::string& serial);   // 31.04
std::string ReadDescription(int32_t index);                                      // 31.05
std::string RawDescription(const std::string& raw40);                            // 31.06
std::string TrimmingDescription();                                               // 31.07
std::string TrimmedDescription(const std::string& description);                  // 31.08
std::string CheckingAcceptable();                                                // 31.09
std::string Acceptable();                                                        // 31.10
std::string ReadSerial(int32_t index);                                           // 31.11
std::string RawSerial(const std::string& raw40);                                 // 31.12
std::string TrimmingSerial();                                                    // 31.13
std::string TrimmedSerial(const std::string& serial);                            // 31.14
std::string CompareSerial(const std::string& found, const std::string& wanted);  // 31.15
std::string Found();                                                             // 31.16
std::string Taken(const std::string& description, int32_t index);                // 31.17
std::string NotThisOne();                                                        // 31.18
std::string NotAcceptable();                                                     // 31.19
std::string EmptyDescription();                                                  // 31.20
std::string NextDevice();                                                        // 31.21
std::string ScanResult(const std::string& serial, const std::string& description,
                       int32_t index);                 // 32
std::string SettingBaud(int32_t baud);                 // 33
std::string SettingData();                             // 34
std::string SettingDtr();                              // 35
std::string LowLatency();                              // 36
std::string StoringHandle();                           // 37
std::string ConfigurationError();                      // 38
std::string DatabaseMissing(const std::string& path);  // 39

}  // namespace velkin::lor_server::log_text
