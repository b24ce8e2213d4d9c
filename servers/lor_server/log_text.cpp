/*
 * Builds the texts of the server's log messages, one function for each message, from the values
 * passed in. The functions keep no state and carry out none of the steps they describe, so the
 * order of the lines and their truth rest with the caller. Each text starts with its number; those
 * from 31.01 to 31.21 follow a device search through counting, descriptions, serials and the
 * match. Time stamp, program name and line end are not part of the text.
 */
#include "servers/lor_server/log_text.h"

namespace velkin::lor_server::log_text {

using std::to_string;

std::string Started(const std::string& s) { return "00 Velkin COM Service  " + s + " started."; }
// The kind changes only the middle of the line: serial A1 with status 3 and kInUse gives "01
// Velkin COM Service  A1 stopped (adapter in use) with code 3".
std::string Stopped(const std::string& s, int32_t status, StopKind kind) {
  // Preset to the plain wording, so kNormal needs no text of its own and how is set whichever case
  // runs.
  const char* how = " stopped with code ";
  switch (kind) {
    case StopKind::kNormal:
      break;
    case StopKind::kUnplugged:
      how = " stopped (adapter unplugged) with code ";
      break;
    case StopKind::kInUse:
      how = " stopped (adapter in use) with code ";
      break;
    case StopKind::kNoPermission:
      how = " stopped (adapter found but cannot be opened: permissions?) with code ";
      break;
    case StopKind::kNotAccepted:
      how = " stopped (adapter not of an accepted kind) with code ";
      break;
    case StopKind::kUnreadableDevice:
      // The two literals join into one, so the blank before "with" has to stand at the start of
      // the second.
      how =
          " stopped (adapter not seen; an FTDI device found cannot be opened: permissions?)"
          " with code ";
      break;
  }
  return "01 Velkin COM Service  " + s + how + to_string(status);
}
std::string Terminated(const std::string& s) {
  return "02 Velkin COM Service " + s + "  terminated.";
}
std::string DebugMode(const std::string& s) {
  return "20 Velkin COM Service  " + s + " protocol server configured for detailed debugging mode.";
}
std::string Checking(const std::string& s) { return "31 Checking for adapter " + s; }
std::string ListDevicesCall() {
  return "31.01 Executing FT_GetNumberDevices(lNumberDevices, vbNullString, "
         "FT_LIST_BY_NUMBER_ONLY)";
}
std::string ListDevicesOk() { return "31.02 FT_GetNumDevices returns FT_OK"; }
std::string DeviceCount(int32_t n) { return "31.03 lNumberDevices = " + to_string(n); }
// Takes an index counted from 0 and shows it counted from 1: i = 0 and n = 2 read "adapter 1 of
// 2".
std::string Scanning(int32_t i, int32_t n, const std::string& s) {
  return "31.04 Sacnning adapter " + to_string(i + 1) + " of " + to_string(n) +
         " for serial number " + s;
}
// The index is shown as passed, counted from 0, so the device that Scanning calls 1 appears here
// as 0.
std::string ReadDescription(int32_t i) {
  return "31.05 Executing FT_ListDevices " + to_string(i) +
         ", sDeviceDescription, FT_LIST_BY_INDEX Or FT_OPEN_BY_DESCRIPTION";
}
// The quotes make leading and trailing blanks visible; the raw text goes in unchanged, control
// characters included.
std::string RawDescription(const std::string& raw) {
  return "31.06 sDeviceDescription = '" + raw + "'";
}
std::string TrimmingDescription() { return "31.07 Trimming Device Description"; }
std::string TrimmedDescription(const std::string& d) {
  return "31.08 sTrimDescription = '" + d + "'";
}
std::string CheckingAcceptable() {
  return "31.09 Checking to determine if this is a Kestro or LOR device";
}
std::string Acceptable() { return "31.10 Device is acceptable"; }
// Shows the index as passed, like ReadDescription, so both lines for one device carry the same
// number.
std::string ReadSerial(int32_t i) {
  return "31.11 Executing FT_ListDevices " + to_string(i) +
         ", sSerialNumber, FT_LIST_BY_INDEX Or FT_OPEN_BY_SERIAL_NUMBER";
}
std::string RawSerial(const std::string& raw) { return "31.12 sSerialNumber = '" + raw + "'"; }
std::string TrimmingSerial() { return "31.13 Trimming serial number"; }
std::string TrimmedSerial(const std::string& s) { return "31.14 sTrimSerialNumber = '" + s + "'"; }
// Only words the question; the comparison and the line that answers it are up to the caller.
std::string CompareSerial(const std::string& found, const std::string& wanted) {
  return "31.15 Does '" + found + "' = '" + wanted + "'?";
}
std::string Found() { return "31.16 Found desired adapter; configuring class parameters"; }
// The index is printed without adding 1, so it matches the ReadDescription and ReadSerial lines
// rather than Scanning.
std::string Taken(const std::string& d, int32_t i) {
  return "31.17 FTDI_Descriptor = '" + d + "' FTDI_Adapter_Ndx = " + to_string(i);
}
std::string NotThisOne() { return "31.18 This is not the adapter we are looking for"; }
std::string NotAcceptable() { return "31.19 The adapter was not considered an acceptable device"; }
std::string EmptyDescription() {
  return "31.20 The device description was empty; maybe this device is already in use?";
}
std::string NextDevice() { return "31.21 Pursue next device (if any)"; }
// Empty or negative values are not treated specially: an empty description shows as '' and an
// index of -1 as -1.
std::string ScanResult(const std::string& s, const std::string& d, int32_t i) {
  return "32 Adapter " + s + " scans as '" + d + "' at index " + to_string(i);
}
// Prints the rate as given: a 0 would appear as 0, so the caller has to pass the rate really used.
std::string SettingBaud(int32_t b) { return "33 Setting baud rate on adapter to " + to_string(b); }
std::string SettingData() { return "34 Setting Data Characteristics 8, N, 1"; }
std::string SettingDtr() { return "35 Setting DTR Low"; }
std::string LowLatency() { return "36 Placing adapter into low latency mode"; }
std::string StoringHandle() { return "37 Storing handle in database"; }
std::string ConfigurationError() { return "38 COM configuration errow"; }
std::string DatabaseMissing(const std::string& path) {
  return "39 Adapter database " + path + " not found; running without it";
}

}  // namespace velkin::lor_server::log_text
