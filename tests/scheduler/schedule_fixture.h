#pragma once

// Schedule items and sequence files as the scheduler's tests and benchmarks make them.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "data_model/recordset.h"
#include "scheduler/schedule_store.h"

namespace velkin::test {

// An item that runs every day from `from` to `to`, from `start_minute` to `end_minute`.
inline scheduler::ScheduleItem EveryDay(std::string key, std::string show_name, scheduler::Day from,
                                        scheduler::Day to, int32_t start_minute,
                                        int32_t end_minute) {
  scheduler::ScheduleItem it;
  it.key = std::move(key);
  it.show_name = std::move(show_name);
  it.start_date = from;
  it.end_date = to;
  it.days.fill(true);
  it.start_minute = start_minute;
  it.end_minute = end_minute;
  return it;
}

// "SEASON": 1 November to 6 January, every day, 18:00 to 18:15.
inline scheduler::ScheduleItem SeasonItem() {
  using namespace std::chrono;
  return EveryDay("SEASON", "Season", sys_days{year{2026} / 11 / 1}, sys_days{year{2027} / 1 / 6},
                  18 * 60, 18 * 60 + 15);
}

// A sequence file at `path` holding only the header fields the scheduler reads before playing:
// the title, the media, the alternate media and, when given, the length in samples.
inline std::string WriteSequenceHeader(const std::filesystem::path& path, const std::string& title,
                                       const std::string& av_file,
                                       const std::string& alternate = "",
                                       std::optional<int32_t> length = std::nullopt) {
  VelkinData3::Recordset rs;
  rs.AppendField("Title", VelkinData3::adVarChar, 255);
  rs.AppendField("AVFile", VelkinData3::adVarChar, 1024);
  rs.AppendField("AlternateMediaFile", VelkinData3::adVarChar, 1024);
  if (length) rs.AppendField("Length", VelkinData3::adInteger, 4);
  rs.Open();
  rs.AddNew();
  rs.SetValue("Title", title);
  rs.SetValue("AVFile", av_file);
  rs.SetValue("AlternateMediaFile", alternate);
  if (length) rs.SetValue("Length", *length);
  rs.Save(path);
  return path.string();
}

}  // namespace velkin::test
