/*
 * Lets the channel dialog tests run against a real in-memory document while the main window around
 * it is faked. One object plays both the channel host and the error reporter's window, so a
 * snapshot pushed by SaveUndo during a save is the one a later error pops through Undo. Snapshots
 * hold the document's tables as bytes, which also lets a test compare the document before and
 * after a step. The free functions plant channels with recognisable events and read back the
 * samples at an address.
 */
#pragma once

// A real document behind scripted main-window seams, with a working undo stack, for the channel
// dialogs.

#include <memory>
#include <string>
#include <vector>

#include "data_model/file.h"
#include "vavoviruv/channels/channel_host.h"
#include "vavoviruv/common/host_window.h"
#include "vavoviruv/common/mod_error_handler.h"

namespace vavoviruv::channels::testing {

// Every table of a document as bytes, for "nothing changed" checks.
struct DocumentBytes {
  std::string events, channels, lookup, drawings, timeline;
  int32_t length = 0;
  bool operator==(const DocumentBytes&) const = default;
};

inline DocumentBytes BytesOf(const VelkinData3::File& f) {
  DocumentBytes b;
  b.events = f.Events()->UndoData();
  // The channel table comes in two parts: the call returns one and fills b.lookup with the other.
  // Restore has to hand back both from the same snapshot.
  b.channels = f.Channels()->UndoData(b.lookup);
  b.drawings = f.DrawObjects()->UndoData();
  b.timeline = f.Timeline()->UndoData();
  b.length = f.Length;
  return b;
}

// Writes into the existing File instead of swapping in another, so references taken through
// CurrentFile stay valid across an undo.
inline void Restore(VelkinData3::File& f, const DocumentBytes& b) {
  f.Events()->SetUndoData(b.events);
  f.Channels()->SetUndoData(b.channels, b.lookup);
  f.DrawObjects()->SetUndoData(b.drawings);
  f.Timeline()->SetUndoData(b.timeline);
  f.Length = b.length;
}

class FakeChannelHost : public ChannelConfigHost, public HostWindow {
 public:
  std::shared_ptr<VelkinData3::File> file = std::make_shared<VelkinData3::File>();
  std::vector<DocumentBytes> undo_stack;
  std::vector<std::string> log;  // calls other than the status updates and pumping
  int32_t bce_specific = 0;
  bool grid_enabled = true;
  bool status_visible = false;
  int32_t fixes = 0;

  // Registered so that an error reported during a test reaches this object's Undo, and cleared in
  // the destructor so that the handler is not left with a dead pointer.
  FakeChannelHost() { modErrorHandler::Handler().SetHost(this); }
  ~FakeChannelHost() override { modErrorHandler::Handler().SetHost(nullptr); }

  // --- ChannelConfigHost
  VelkinData3::File& CurrentFile() override { return *file; }
  void SaveUndo(bool) override { undo_stack.push_back(BytesOf(*file)); }
  void DeleteChannel(int32_t index, bool confirm) override {
    log.push_back("DeleteChannel " + std::to_string(index) + (confirm ? " confirm" : ""));
    auto& ch = *file->Channels();
    // Events and drawings go first because their address is read from the row; after Remove the
    // index no longer stands for this channel.
    file->Events()->RemoveGroup(ch.Network(index), ch.Device(index), ch.Channel(index));
    file->DrawObjects()->RemoveGroup(ch.Network(index), ch.Device(index), ch.Channel(index));
    ch.Remove(index);
  }
  void CheckFixChannels() override { ++fixes; }
  void RefreshGrid(int32_t, bool) override { log.push_back("RefreshGrid"); }
  void ArmRefreshGrid() override { log.push_back("ArmRefreshGrid"); }
  void ArmRedraw() override { log.push_back("ArmRedraw"); }
  void SetGridEnabled(bool on) override { grid_enabled = on; }
  void SetStatusText(std::string_view, std::string_view) override {}
  void SetSubStatus(std::string_view) override {}
  void SetStatusProgress(int32_t) override {}
  void ShowStatus(bool visible) override { status_visible = visible; }
  void DoEvents() override {}
  void WaitKeysReleased(bool) override { log.push_back("WaitKeysReleased"); }
  void ShowDataSpy(int32_t first, int32_t last) override {
    log.push_back("DataSpy " + std::to_string(first) + " " + std::to_string(last));
  }
  int32_t& BCESpecific() override { return bce_specific; }

  // --- HostWindow: the error reporter's undo
  void ResetApp() override { log.push_back("ResetApp"); }
  bool SerialPortExists(int32_t) const override { return false; }
  bool SerialPortOpen(int32_t) const override { return false; }
  void SetSerialPortOpen(int32_t, bool) override {}
  void SetDocumentAutoRefresh(bool on) override { file->AutoRefresh = on; }
  int32_t UndoCount() const override { return static_cast<int32_t>(undo_stack.size()); }
  void Undo() override {
    // An empty stack leaves no log entry, so "Undo" in the log proves that a snapshot was really
    // restored.
    if (undo_stack.empty()) return;
    Restore(*file, undo_stack.back());
    undo_stack.pop_back();
    log.push_back("Undo");
  }
};

// A channel with its events at the given samples (off events) and one drawing when asked.
inline int32_t AddChannel(VelkinData3::File& f, const std::string& name, int32_t n, int32_t d,
                          int32_t c, int32_t type = 5, std::vector<int32_t> samples = {},
                          bool drawing = false) {
  const int32_t row = f.Channels()->Add(n, d, c, name, f.Channels()->GetBounds() + 1);
  f.Channels()->SetDeviceType(row, type);
  for (const int32_t s : samples) {
    const int32_t i = f.Events()->Add(n, d, c, s, false);
    // Command 7 marks planted events apart from the default ones a save adds. The intensity is the
    // sample's low byte: 300 gives 44 and -1 gives 255.
    f.Events()->SetCommand(i, 7);
    f.Events()->SetStartIntensity(i, s & 0xFF);
  }
  if (drawing) f.DrawObjects()->Add(n, d, c);
  return row;
}

// The samples of one address's events, in order.
inline std::vector<int32_t> SamplesAt(const VelkinData3::File& f, int32_t n, int32_t d, int32_t c) {
  std::vector<int32_t> out;
  const auto& ev = *f.Events();
  const int32_t first = ev.FindBegin(n, d, c);
  // A negative index means the address has no events; otherwise FindEnd is the last event itself,
  // hence the inclusive loop.
  if (first < 0) return out;
  for (int32_t i = first; i <= ev.FindEnd(n, d, c); ++i) out.push_back(ev.SampleNumber(i));
  return out;
}

}  // namespace vavoviruv::channels::testing
