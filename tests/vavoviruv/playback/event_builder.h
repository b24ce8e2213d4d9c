#pragma once

#include <cstdint>

#include "data_model/event_record.h"

namespace modPlayback::test {

// A compiled event with the fields the encoders read; sample 0 and network 1 unless given.
struct Ev {
  int32_t Command = 33;
  int32_t Device = 1;
  int32_t Channel = 1;
  int32_t Start = 240;
  int32_t End = 240;
  int32_t RateHigh = 0;  // ShortInterval
  int32_t RateLow = 0;   // LongInterval
  int32_t Setting = 0;
  int32_t Network = 1;
  int32_t Sample = 0;

  VelkinData3::EventRecord Record() const {
    VelkinData3::EventRecord r;
    r.SampleNumber = Sample;
    r.Network = Network;
    r.Device = Device;
    r.Channel = Channel;
    r.Command = Command;
    r.StartIntensity = Start;
    r.EndIntensity = End;
    r.ShortInterval = RateHigh;
    r.LongInterval = RateLow;
    r.Setting = Setting;
    return r;
  }
};

}  // namespace modPlayback::test
