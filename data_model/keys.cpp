/*
 * Builds comma-separated decimal text keys, the event key extending the channel key with a sample
 * number.
 */
#include "data_model/keys.h"

#include <charconv>

namespace VelkinData3 {
namespace {
void AppendNumber(std::string& out, int32_t value) {
  // The longest int32_t, -2147483648, takes 11 characters, so to_chars cannot run out of room.
  char buf[16];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, r.ptr);
}
}  // namespace

namespace modNDC {
std::string ChannelKey(int32_t network, int32_t device, int32_t channel) {
  std::string key;
  // Three numbers of 11 characters and two commas need at most 35.
  key.reserve(36);
  AppendNumber(key, network);
  key += ',';
  AppendNumber(key, device);
  key += ',';
  AppendNumber(key, channel);
  return key;
}
}  // namespace modNDC

namespace modTypes {
std::string EventKey(int32_t network, int32_t device, int32_t channel, int32_t sample_number) {
  std::string key = modNDC::ChannelKey(network, device, channel);
  key += ',';
  AppendNumber(key, sample_number);
  return key;
}
}  // namespace modTypes

}  // namespace VelkinData3
