// Stops of a running show the program's own windows see: between two of its sequences, or while
// the next one's film is converted into the cache (the circuit the last one left on goes off, the
// conversion is abandoned, nothing of the next sequence plays and nothing is logged as failed).

#include "tests/scheduler/com_engine_fixture.h"

namespace velkin::scheduler {
namespace {

TEST_F(ComEngineScheduler, AStopBetweenSequencesTurnsOffWhatTheLastOneLeftOn) {
  // The next sequence's film, not cached yet.
  const fs::path film = songs / "film.avi";
  media::test::EncodeCounterVideo(film, "avi", "mpeg4", "pcm_s16le", 20.0);
  const std::string film_sequence = MakeSequence(songs, "film", 20, true, film);
  const struct {
    const char* name;
    bool converting;  // else at the first pump after the first sequence's run
    bool signal;      // a stop signal as the program wires it; else the Stop button
  } cases[] = {
      {"Stop between the two", false, false},
      {"SIGTERM between the two", false, true},
      {"SIGTERM while the film is converted", true, true},
      {"Stop while the film is converted", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto window = ShowNightWindow();
    frmMain& f = *window;
    f.Store().Put(test::SeasonItem());
    // Ends with its circuit on.
    const std::string lit = MakeSequence(songs, "lit", 2, false);
    f.Store().SaveList("SEASON", {lit, film_sequence});
    std::optional<process::StopSignal> stop;
    if (c.signal) stop.emplace([&f] { f.Unload(); });  // as the program wires it
    com3.Read(0);
    const auto log_before = LogSize();

    bool played = false;
    Bytes before;
    steady_clock::time_point stopped{};
    QTimer watch;
    AtPump(watch, before, [&] {
      const std::string sub = f.lblSubStatus.Caption();
      if (!played) {
        played = sub == "Playing " + lit;
        return false;
      }
      return c.converting ? sub == modAudioCache::kExtractingVideo : !f.Engine().Engine().RunActive();
    }, [&] {
      stopped = steady_clock::now();
      if (c.signal) {
        ::raise(SIGTERM);
      } else {
        f.cmdStop.set_Value(true);
      }
    });
    QTimer give_up;  // the moment never came: end the run all the same
    give_up.setSingleShot(true);
    QObject::connect(&give_up, &QTimer::timeout, [&f] { f.cmdStop.set_Value(true); });
    give_up.start(60000);
    f.cmdStart.set_Value(true);  // runs until stopped
    give_up.stop();
    watch.stop();
    const Bytes after = com3.Read();

    ASSERT_NE(stopped, steady_clock::time_point{}) << "the stop never came";
    EXPECT_FALSE(f.Runner().Running());
    EXPECT_EQ(f.Loaded(), !c.signal);
    const auto lit_bodies = UnitOneBodies(before);
    ASSERT_FALSE(lit_bodies.empty()) << "the first sequence never played";
    ASSERT_NE(lit_bodies.back(), UnitOneOffBody()) << "the first sequence did not end lit";
    const auto bodies = UnitOneBodies(after);
    ASSERT_FALSE(bodies.empty()) << "nothing was turned off";
    for (const Bytes& body : bodies) {
      EXPECT_EQ(body, UnitOneOffBody()) << "something of a show came after the stop";
    }
    // Given up, not finished first; and a stop is no failure of the film.
    EXPECT_FALSE(modAudioCache::IsMediaCached(film.string()));
    const std::string log = LogSince(log_before);
    EXPECT_EQ(log.find("skipped"), std::string::npos) << log;
    EXPECT_EQ(log.find("abandoned:"), std::string::npos) << log;
    EXPECT_NE(log.find("between its sequences"), std::string::npos) << log;
    if (f.Loaded()) f.Unload();
  }
}

}  // namespace
}  // namespace velkin::scheduler
