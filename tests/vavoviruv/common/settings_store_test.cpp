/*
 * Checks how program settings travel between AppParameters, a one-row Recordset and "config.dat".
 * BuildParameters writes settings and COM bindings into a record; ResetBeforeRead, ReadParameters
 * and FixZeroValues take them back, in that order. The first tests exercise these functions in
 * memory, the fixture tests run SettingsStore on a fresh folder with a fake port table and counted
 * callbacks, and the last test goes through the program-wide Params(), SaveParameters() and
 * Store(). Several stores created one after another on the same file play the part of successive
 * program starts.
 */
#include "vavoviruv/common/settings_store.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "platform/base/velkin_error.h"
#include "tests/support/temp_home.h"
#include "vavoviruv/common/mod_parameters.h"

namespace modParameters {

// GoogleTest finds this printer by argument-dependent lookup, so it must stay outside the
// anonymous namespace below; there it would not be found and failures would show raw bytes.
void PrintTo(const NetworkPortSetting& n, std::ostream* o) {
  *o << "{" << n.network << ", COM" << n.port << ", " << n.rate << "}";
}

namespace {
namespace fs = std::filesystem;
using vavoviruv::AppParameters;
using VelkinData3::adInteger;
using VelkinData3::adVarChar;
using VelkinData3::FieldInfo;
using VelkinData3::Recordset;
using VelkinData3::RecordValue;

// The COM-port helpers' table: network -> control index -> port number -> rate.
class FakePorts : public vavoviruv::NetworkPortTable {
 public:
  // A network absent from this map has no control and is reported as index -1.
  std::map<int32_t, int32_t> index_of_network;
  std::map<int32_t, int32_t> port_of_index;
  std::map<int32_t, int32_t> speed_of_port;
  // Records each assignment in call order, so a test can see exactly which bindings a Load handed
  // out.
  std::vector<NetworkPortSetting> assigned;

  int32_t NetworkPortIndex(int32_t n) const override {
    auto it = index_of_network.find(n);
    return it == index_of_network.end() ? -1 : it->second;
  }
  // at() throws for an index without an entry, so code that asks for the port of an unbound
  // control fails the test instead of getting a made-up number.
  int32_t CommPort(int32_t index) const override { return port_of_index.at(index); }
  int32_t CommPortSpeed(int32_t port) const override { return speed_of_port.at(port); }
  void AssignNetworkPort(int32_t n, int32_t port, int32_t rate) override {
    assigned.push_back({n, port, rate});
  }
};

// Networks 3 and 7 on COM4 at 9600 and COM11 at 115200.
FakePorts TwoNetworks() {
  FakePorts ports;
  // Network 1 has control index 0, but no port is listed for that index. It must be left out of
  // the record, and asking for its port would throw; only 3 and 7 are truly bound.
  ports.index_of_network = {{1, 0}, {3, 1}, {7, 2}};
  ports.port_of_index = {{1, 4}, {2, 11}};
  ports.speed_of_port = {{4, 9600}, {11, 115200}};
  return ports;
}

// A full set of uncommon values for round trips, including a negative screen position, a folder
// name with a non-ASCII letter and Booleans in both states. Tests also load over this set to see
// defaults replace it.
AppParameters Unusual() {
  AppParameters p;
  p.OpenLocation = "/home/ann/Shows/open/";
  p.SaveLocation = "/home/ann/Shows/save/";
  p.ImportLocation = "/home/ann/Import Here/";
  p.AudioLocation = "/home/ann/Música/";
  p.PictureLocation = "/home/ann/Pictures/";
  p.AlternateMediaLeft = -1200;
  p.AlternateMediaTop = 345;
  p.LightsFrameSize = 2205;
  p.LightsFrameComp = 3;
  p.MonitorPlaybackWidth = 1024;
  p.MonitorPlaybackHeight = 768;
  p.MonitorFrameSize = 3528;
  p.PlaybackEngine = 1;
  p.GridMemoryManagement = 2;
  p.WavCopyFPS = 20;
  p.WavCopyRenderStyle = 2;
  p.WavCopyGate = -40;
  p.WavCopyGain = 6;
  p.WavCopyGamma = 2.3;
  p.QuintaraAutoStart = true;
  p.EmberletHaven = true;
  p.StandbyPlaylist = "/home/ann/standby.asx";
  p.QuintaraShowAsGroup = true;
  p.EnablePreviewFromTimeline = false;
  p.VideoLogoImage = "/home/ann/logo.png";
  p.CPURelief = false;
  return p;
}

// A one-row recordset with the given fields.
Recordset Row(const std::vector<std::pair<std::string, RecordValue>>& cells) {
  std::vector<FieldInfo> fields;
  std::vector<RecordValue> row;
  for (const auto& [name, value] : cells) {
    FieldInfo f;
    f.name = name;
    // The type held by the variant decides the column: a string becomes a 1024-wide text field,
    // anything else a four-byte integer. Fields and cells are pushed together, so both lists keep
    // the same index.
    f.type = std::holds_alternative<std::string>(value) ? adVarChar : adInteger;
    f.defined_size = f.type == adVarChar ? 1024 : 4;
    fields.push_back(f);
    row.push_back(value);
  }
  Recordset rs;
  rs.Assign(std::move(fields), {std::move(row)});
  return rs;
}

TEST(SettingsRecord, EveryKeyRoundTrips) {
  const FakePorts ports = TwoNetworks();
  const AppParameters saved = Unusual();
  const Recordset rs = BuildParameters(saved, &ports);

  // The stored layout: field order, types, the network fields of networks with a port.
  std::vector<std::string> names;
  for (const FieldInfo& f : rs.Fields()) names.push_back(f.name);
  // The order is part of the expectation. Network pairs sit between GridMemoryManagement and
  // WavCopyFPS, in ascending network number, and network 1 is absent because it has no port.
  const std::vector<std::string> expected = {"OpenLocation",
                                             "SaveLocation",
                                             "ImportLocation",
                                             "AudioLocation",
                                             "PictureLocation",
                                             "AlternateMediaLeft",
                                             "AlternateMediaTop",
                                             "LightsFrameSize",
                                             "LightsFrameComp",
                                             "MonitorPlaybackWidth",
                                             "MonitorPlaybackHeight",
                                             "MonitorFrameSize",
                                             "MonitorFrameComp",
                                             "PlaybackEngine",
                                             "GridMemoryManagement",
                                             "3NetworkPort",
                                             "3PortSpeed",
                                             "7NetworkPort",
                                             "7PortSpeed",
                                             "WavCopyFPS",
                                             "WavCopyRenderStyle",
                                             "WavCopyGate",
                                             "WavCopyGain",
                                             "WavCopyGamma",
                                             "EULA",
                                             "QuintaraAutoStart",
                                             "EmberletHaven",
                                             "StandbyPlaylist",
                                             "QuintaraShowAsGroup",
                                             "EnablePreviewFromTimeline",
                                             "VideoLogoImage",
                                             "CPURelief"};
  EXPECT_EQ(names, expected);
  for (const FieldInfo& f : rs.Fields()) {
    const bool text = f.name.find("Location") != std::string::npos || f.name == "StandbyPlaylist" ||
                      f.name == "VideoLogoImage";
    EXPECT_EQ(f.type, text ? adVarChar : adInteger) << f.name;
    if (text) {
      EXPECT_EQ(f.defined_size, 1024) << f.name;
    }
  }

  // Stored values: Booleans as -1/0, gamma x 10, the licence flag, the padded logo buffer.
  EXPECT_EQ(rs.GetLong("QuintaraAutoStart"), -1);
  EXPECT_EQ(rs.GetLong("CPURelief"), 0);
  EXPECT_EQ(rs.GetLong("WavCopyGamma"), 23);
  EXPECT_EQ(rs.GetLong("EULA"), 1);
  // The field is present in the layout but holds no value, so reading it as a number would have
  // nothing to return.
  EXPECT_TRUE(rs.IsNull("MonitorFrameComp"));
  // The path has 18 characters, so 1006 blanks fill the field to 1024. The comparison with saved
  // further down holds only if reading strips them again.
  EXPECT_EQ(rs.GetString("VideoLogoImage"), saved.VideoLogoImage + std::string(1024 - 18, ' '));
  EXPECT_EQ(rs.GetLong("3NetworkPort"), 4);
  EXPECT_EQ(rs.GetLong("7PortSpeed"), 115200);

  AppParameters loaded;
  // Comes before reading, since ReadParameters changes only what the record supplies and leaves
  // the rest as it finds it.
  ResetBeforeRead(loaded);
  std::vector<NetworkPortSetting> networks;
  ReadParameters(rs, loaded, networks);
  EXPECT_EQ(loaded, saved);
  EXPECT_EQ(networks, (std::vector<NetworkPortSetting>{{3, 4, 9600}, {7, 11, 115200}}));
}

// Gamma is stored as a whole number of tenths, so finer steps are lost: 1.05 is 10.5 tenths, is
// stored as 10 and comes back as 1.0. That is why the last check compares with the stored number
// and not with the original gamma.
TEST(SettingsRecord, GammaIsStoredInTenths) {
  struct Case {
    double gamma;
    int32_t stored;
  } cases[] = {{1.0, 10}, {0.1, 1}, {0.7, 7}, {2.3, 23}, {9.9, 99}, {1.05, 10}};
  for (const Case& c : cases) {
    AppParameters p;
    p.WavCopyGamma = c.gamma;
    // A null port table is allowed; the record is then built without asking for any bindings.
    const Recordset rs = BuildParameters(p, nullptr);
    EXPECT_EQ(rs.GetLong("WavCopyGamma"), c.stored) << c.gamma;
    AppParameters back;
    std::vector<NetworkPortSetting> networks;
    ReadParameters(rs, back, networks);
    EXPECT_DOUBLE_EQ(back.WavCopyGamma, c.stored / 10.0);
  }
}

// Networks 1 to 32 are visited in number order with one running rate, which a stored PortSpeed
// replaces even if that network has no port. A network with a port takes the running rate, or
// 56000 if that is 0. So with 9600 stored for network 2 and nothing for 5, both get 9600; a 0
// stored for network 6 gives it 56000, not the 115200 of network 3.
TEST(SettingsRecord, DataRateCarriesAcrossNetworks) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, RecordValue>> cells;
    std::vector<NetworkPortSetting> networks;
  } cases[] = {
      {"port without rate", {{"1NetworkPort", 3}}, {{1, 3, 56000}}},
      {"stored rate 0", {{"1PortSpeed", 0}, {"1NetworkPort", 2}}, {{1, 2, 56000}}},
      {"carried to a later network",
       {{"2PortSpeed", 9600}, {"2NetworkPort", 1}, {"5NetworkPort", 4}},
       {{2, 1, 9600}, {5, 4, 9600}}},
      {"rate of a network without port still carries",
       {{"1PortSpeed", 19200}, {"4NetworkPort", 5}},
       {{4, 5, 19200}}},
      {"a later 0 falls back, not carried",
       {{"3PortSpeed", 115200}, {"3NetworkPort", 1}, {"6PortSpeed", 0}, {"6NetworkPort", 2}},
       {{3, 1, 115200}, {6, 2, 56000}}},
      {"network 32 and names in any case",
       {{"32networkport", 9}, {"32PORTSPEED", 38400}},
       {{32, 9, 38400}}},
      {"beyond 32 ignored", {{"33NetworkPort", 1}, {"0NetworkPort", 1}}, {}},
  };
  for (const Case& c : cases) {
    AppParameters p;
    // Starts empty for each case, so the comparison sees only what this one record produced. Keys
    // are looked up by name, which is why the port may stand before or after its rate.
    std::vector<NetworkPortSetting> networks;
    ReadParameters(Row(c.cells), p, networks);
    EXPECT_EQ(networks, c.networks) << c.name;
  }
}

TEST(SettingsRecord, OlderFilesKeepDefaultsForMissingKeys) {
  AppParameters p;
  p.PictureLocation = "/kept/pictures/";  // "kept" keys are not reset before reading
  p.LightsFrameComp = 4;
  p.WavCopyFPS = 99;
  // Sets WavCopyFPS from 99 to 25, but leaves PictureLocation and LightsFrameComp alone. Such kept
  // settings survive a file that lacks their key.
  ResetBeforeRead(p);
  std::vector<NetworkPortSetting> networks;
  // Covers a key in another letter case, a text stored as empty, an unknown key that must be
  // ignored, and a logo of blanks only, which reads as no logo.
  ReadParameters(Row({{"openlocation", std::string("/shows/")},
                      {"AudioLocation", std::string()},  // stored empty: reads as empty
                      {"cpurelief", 0},
                      {"SomethingNewer", 12},
                      {"VideoLogoImage", std::string(1024, ' ')}}),
                 p, networks);
  EXPECT_EQ(p.OpenLocation, "/shows/");
  EXPECT_EQ(p.AudioLocation, "");
  EXPECT_FALSE(p.CPURelief);
  EXPECT_EQ(p.VideoLogoImage, "");
  EXPECT_EQ(p.PictureLocation, "/kept/pictures/");
  EXPECT_EQ(p.LightsFrameComp, 4);
  EXPECT_EQ(p.WavCopyFPS, 25);
  EXPECT_EQ(p.WavCopyGate, -96);
  EXPECT_DOUBLE_EQ(p.WavCopyGamma, 1.0);
  EXPECT_TRUE(p.EnablePreviewFromTimeline);
  EXPECT_EQ(p.AlternateMediaLeft, 1000);
  EXPECT_TRUE(networks.empty());

  // Runs after reading so that it also catches a 0 that came from the file. The sizes checked here
  // are the replacements, not values of the record.
  FixZeroValues(p);
  EXPECT_EQ(p.LightsFrameSize, 1280);
  EXPECT_EQ(p.MonitorFrameSize, 2940);
  EXPECT_EQ(p.MonitorPlaybackWidth, 640);
  EXPECT_EQ(p.MonitorPlaybackHeight, 480);
}

TEST(SettingsRecord, ValueThatDoesNotConvertIsAnError) {
  AppParameters p;
  std::vector<NetworkPortSetting> networks;
  // Text that is not a number in a numeric setting raises an error instead of silently becoming 0.
  EXPECT_THROW(ReadParameters(Row({{"LightsFrameSize", std::string("fast")}}), p, networks),
               velkin::VelkinError);
  EXPECT_TRUE(LicenceAccepted(Row({{"eula", 1}})));
  // Only 1 means accepted. The value -1, which the record uses for true Booleans, does not count,
  // and neither does a missing key.
  EXPECT_FALSE(LicenceAccepted(Row({{"EULA", -1}})));
  EXPECT_FALSE(LicenceAccepted(Row({{"CPURelief", 1}})));
}

// Gives each test its own folder and keeps the port table, licence answer, licence count and
// reports outside the store. MakeStore can therefore be called repeatedly to imitate restarts
// while the counts go on. The callbacks capture the fixture and the store holds a pointer to
// ports_, so a store must not outlive its test.
class SettingsStoreTest : public ::testing::Test {
 protected:
  SettingsStoreTest() : dir_(velkin::test::FreshDir("settings")) {}

  SettingsStore MakeStore() {
    SettingsStore::Hooks hooks;
    hooks.ports = &ports_;
    hooks.show_licence = [this] {
      ++licence_shown_;
      return agree_;
    };
    hooks.report_unreadable = [this](const std::string& why) { reports_.push_back(why); };
    return SettingsStore(dir_ / "config.dat", dir_, std::move(hooks));
  }
  // Reads in binary mode so that an untouched file can be proved byte for byte. A missing file
  // also gives an empty string.
  std::string FileBytes() const {
    std::ifstream in(dir_ / "config.dat", std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  fs::path dir_;
  FakePorts ports_ = TwoNetworks();
  int licence_shown_ = 0;
  bool agree_ = true;
  std::vector<std::string> reports_;
};

TEST_F(SettingsStoreTest, DeclinedLicenceOnFirstStartSavesNothing) {
  agree_ = false;
  SettingsStore store = MakeStore();
  AppParameters p;
  EXPECT_EQ(store.Load(p), LoadResult::kLicenceDeclined);
  EXPECT_EQ(licence_shown_, 1);
  // Declining must leave no file behind; otherwise the next start would no longer count as a first
  // one.
  EXPECT_FALSE(fs::exists(dir_ / "config.dat"));
}

TEST_F(SettingsStoreTest, UnreadableFileIsReportedOnceAndKeptUntilSaved) {
  const std::string garbage = "not a settings file \x01\x02\xff";
  std::ofstream(dir_ / "config.dat", std::ios::binary) << garbage;
  SettingsStore store = MakeStore();
  // Both passes use the same store and fail in the same way, yet only one report is expected
  // below. Each pass begins with unusual values to show that an unreadable file brings the full
  // first-start defaults, such as 30 for WavCopyFPS, not the 25 used for a missing key.
  for (int pass = 0; pass < 2; ++pass) {
    AppParameters p = Unusual();
    EXPECT_EQ(store.Load(p), LoadResult::kUnreadable);
    EXPECT_EQ(p.WavCopyFPS, 30);
    EXPECT_EQ(p.LightsFrameSize, 1280);
    EXPECT_EQ(p.OpenLocation, (dir_ / "Sequences").string() + "/");
    EXPECT_EQ(p.AudioLocation, (dir_ / "Audio").string() + "/");
    EXPECT_TRUE(p.CPURelief);
  }
  EXPECT_EQ(reports_.size(), 1u);
  EXPECT_EQ(licence_shown_, 0);
  // Nothing read from a damaged file reaches the port table, and the file itself stays as it was,
  // so its contents can still be rescued until a save.
  EXPECT_TRUE(ports_.assigned.empty());
  EXPECT_EQ(FileBytes(), garbage);
}

TEST_F(SettingsStoreTest, FirstStartThenRoundTripThroughTheFile) {
  {
    // The first store runs in its own scope and is gone before the next one opens the file, as
    // with two program starts.
    SettingsStore store = MakeStore();
    AppParameters p = Unusual();
    EXPECT_EQ(store.Load(p), LoadResult::kFirstStart);
    EXPECT_EQ(licence_shown_, 1);
    EXPECT_EQ(p.WavCopyFPS, 30);
    EXPECT_EQ(p.PlaybackEngine, kDefaultPlaybackEngine);
    EXPECT_EQ(p.LightsFrameComp, 2);
    EXPECT_EQ(p.SaveLocation, (dir_ / "Sequences").string() + "/");
    EXPECT_TRUE(fs::exists(dir_ / "config.dat"));
  }
  // The next start reads the file without asking again, and gives the ports to the networks.
  const AppParameters changed = Unusual();
  {
    SettingsStore store = MakeStore();
    AppParameters p;
    EXPECT_EQ(store.Load(p), LoadResult::kRead);
    EXPECT_EQ(p.WavCopyFPS, 30);
    // The list holds exactly one pair of entries: the first start wrote the bindings to the file
    // but assigned nothing, and this read hands them back.
    EXPECT_EQ(ports_.assigned, (std::vector<NetworkPortSetting>{{3, 4, 9600}, {7, 11, 115200}}));
    store.Save(changed);
  }
  SettingsStore store = MakeStore();
  AppParameters p;
  EXPECT_EQ(store.Load(p), LoadResult::kRead);
  EXPECT_EQ(p, changed);
  // Still 1 after three loads, because the acceptance is kept in the file and survives a Save of
  // other settings.
  EXPECT_EQ(licence_shown_, 1);
  // Only config.dat: no temporary left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(SettingsStoreTest, FileWithoutAKeyKeepsItsDefault) {
  // Builds a small file by hand. Fields are defined before Open, and AddNew creates the row that
  // SetValue then fills.
  Recordset rs;
  rs.AppendField("OpenLocation", adVarChar, 1024);
  rs.AppendField("eula", adInteger, 4);
  rs.AppendField("LightsFrameSize", adInteger, 4);
  rs.Open();
  rs.AddNew();
  rs.SetValue("OpenLocation", "");
  rs.SetValue("eula", 1);
  // A stored 0 is not a usable frame size, so Load must turn it into 1280 even though the key is
  // present.
  rs.SetValue("LightsFrameSize", 0);
  rs.Save(dir_ / "config.dat");
  const std::string before = FileBytes();

  SettingsStore store = MakeStore();
  AppParameters p;
  EXPECT_EQ(store.Load(p), LoadResult::kRead);
  EXPECT_EQ(p.WavCopyFPS, 25);  // a first start would give 30
  EXPECT_EQ(p.OpenLocation, "");
  EXPECT_EQ(p.LightsFrameSize, 1280);
  EXPECT_EQ(licence_shown_, 0);
  EXPECT_EQ(FileBytes(), before);  // reading never rewrites an accepted file
}

TEST_F(SettingsStoreTest, FileWithoutAcceptanceAsksForTheLicence) {
  Recordset rs;
  rs.AppendField("WavCopyFPS", adInteger, 4);
  rs.Open();
  rs.AddNew();
  rs.SetValue("WavCopyFPS", 12);
  rs.Save(dir_ / "config.dat");
  const std::string before = FileBytes();

  agree_ = false;
  AppParameters p;
  // The temporary store lives for this one call, so each Load here is a new start. Declining
  // leaves the file without an acceptance, and the next start has to ask again.
  EXPECT_EQ(MakeStore().Load(p), LoadResult::kLicenceDeclined);
  EXPECT_EQ(FileBytes(), before);

  agree_ = true;
  // The result is kRead and not kFirstStart: agreeing late keeps the settings already in the file,
  // here a WavCopyFPS of 12.
  EXPECT_EQ(MakeStore().Load(p), LoadResult::kRead);
  EXPECT_EQ(p.WavCopyFPS, 12);
  EXPECT_EQ(licence_shown_, 2);
  // Agreeing recorded the acceptance: no third question.
  EXPECT_EQ(MakeStore().Load(p), LoadResult::kRead);
  EXPECT_EQ(licence_shown_, 2);
  EXPECT_EQ(p.WavCopyFPS, 12);
}

// An existing file of zero length is not the same as a missing one. It is reported as unreadable
// and left empty, and it does not trigger a first start.
TEST_F(SettingsStoreTest, EmptyFileIsUnreadable) {
  std::ofstream(dir_ / "config.dat", std::ios::binary).flush();
  AppParameters p;
  EXPECT_EQ(MakeStore().Load(p), LoadResult::kUnreadable);
  EXPECT_EQ(reports_.size(), 1u);
  EXPECT_EQ(FileBytes(), "");
}

// The editor and the scheduler share "config.dat": a save without a port table (the scheduler's)
// keeps the editor's COM bindings, and no save drops keys it does not know. With a port table
// the networks are the saver's own: a binding taken away goes.
TEST_F(SettingsStoreTest, ASaveKeepsWhatItDoesNotOwn) {
  {
    SettingsStore editor = MakeStore();
    AppParameters p;
    ASSERT_EQ(editor.Load(p), LoadResult::kFirstStart);
  }
  // A key of another program, added beside the editor's.
  Recordset rs;
  rs.Open(dir_ / "config.dat");
  std::vector<FieldInfo> fields = rs.Fields();
  std::vector<RecordValue> row;
  // Copies the editor's row cell by cell, so the new key can be appended to both lists at the same
  // position before the record is put together again.
  for (size_t c = 0; c < fields.size(); ++c) row.push_back(rs.Cell(0, c));
  fields.push_back({"LaterVersionKey", adVarChar, 1024});
  row.push_back(std::string("kept"));
  rs.Assign(fields, {row});
  fs::remove(dir_ / "config.dat");
  rs.Save(dir_ / "config.dat");

  const AppParameters changed = Unusual();
  // Empty hooks mean no port table, as in the scheduler. This Save has no bindings of its own to
  // write, so the network fields checked below can only come from the file already there.
  SettingsStore scheduler(dir_ / "config.dat", dir_, {});
  scheduler.Save(changed);
  Recordset after;
  after.Open(dir_ / "config.dat");
  EXPECT_EQ(after.GetLong("3NetworkPort"), 4);
  EXPECT_EQ(after.GetLong("7PortSpeed"), 115200);
  EXPECT_EQ(after.GetString("LaterVersionKey"), "kept");
  EXPECT_EQ(after.GetString("StandbyPlaylist"), changed.StandbyPlaylist);

  // The fake now answers -1 for network 7. As this save does have a port table, both fields of
  // that network must disappear, while the foreign key stays.
  ports_.index_of_network.erase(7);
  MakeStore().Save(changed);
  Recordset owned;
  owned.Open(dir_ / "config.dat");
  EXPECT_EQ(owned.GetLong("3NetworkPort"), 4);
  EXPECT_FALSE(owned.FieldExists("7NetworkPort"));
  EXPECT_FALSE(owned.FieldExists("7PortSpeed"));
  EXPECT_EQ(owned.GetString("LaterVersionKey"), "kept");
  AppParameters read;
  // Assignments pile up in the fake, so the list is emptied to compare only those of the next
  // Load.
  ports_.assigned.clear();
  EXPECT_EQ(MakeStore().Load(read), LoadResult::kRead);
  EXPECT_EQ(read, changed);
  EXPECT_EQ(ports_.assigned, (std::vector<NetworkPortSetting>{{3, 4, 9600}}));
}

// A text the file cannot take fails its save and is taken back, so the next save of any other
// setting still works; a text of exactly the field's size is kept.
TEST(SaveParametersTest, ATextTooLongForTheFileIsTakenBack) {
  // This test works on the program-wide settings, not on the fixture's folder. Either an existing
  // file or a first start will do, but after a declined licence the saves below would have no
  // basis.
  ASSERT_NE(LoadParameters(), LoadResult::kLicenceDeclined);
  // Pointers to members let the same steps run for four text settings.
  for (std::string AppParameters::*field :
       {&AppParameters::StandbyPlaylist, &AppParameters::VideoLogoImage,
        &AppParameters::OpenLocation, &AppParameters::AudioLocation}) {
    // Saved first to provide a last good value, which is what the failed save must put back.
    Params().*field = "short";
    SaveParameters();
    Params().*field = std::string(kTextSize + 1, 'x');
    EXPECT_THROW(SaveParameters(), velkin::VelkinError);
    EXPECT_EQ(Params().*field, "short");
    // Changing an unrelated setting proves the recovery: were the overlong text still in Params(),
    // this save would throw as well.
    Params().WavCopyFPS = 17;
    EXPECT_NO_THROW(SaveParameters());
    Params().*field = std::string(kTextSize, 'y');
    EXPECT_NO_THROW(SaveParameters());
    AppParameters read;
    // A second store on the same file shows what was written to disk rather than what Params()
    // still holds. It has no hooks, so kRead also relies on the acceptance already being in the
    // file.
    ASSERT_EQ(SettingsStore(Store().file(), Store().file().parent_path(), {}).Load(read),
              LoadResult::kRead);
    EXPECT_EQ(read.*field, std::string(kTextSize, 'y'));
    EXPECT_EQ(read.WavCopyFPS, 17);
  }
}

}  // namespace
}  // namespace modParameters
