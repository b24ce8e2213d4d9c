/*
 * Gives the event dialog tests a real in-memory document, a host that counts refresh, redraw and
 * wait requests instead of drawing, and grid tools that edit the document directly. The tools
 * reach the document through the host and read the selection from the shared editor state, so a
 * test sets GridSelection before it triggers a delete. The free helpers work on the same document:
 * one puts events in, the others turn its contents into strings or vectors that compare with ==.
 */
#pragma once

// A real document with scripted window seams and simple editing tools over its timeline.

#include <memory>
#include <string>
#include <vector>

#include "data_model/file.h"
#include "vavoviruv/event_dialogs/event_edit_host.h"
#include "vavoviruv/editing/editor_state.h"

namespace vavoviruv::events::testing {

class FakeHost : public EventEditHost {
 public:
  std::shared_ptr<VelkinData3::File> file = std::make_shared<VelkinData3::File>();
  int refreshes = 0, armed_refresh = 0, armed_redraw = 0, waits = 0;
  bool undo_menu = false, redo_menu = false;

  VelkinData3::File& CurrentFile() override { return *file; }
  void RefreshGrid(int32_t, bool) override { ++refreshes; }
  void ArmRefreshGrid() override { ++armed_refresh; }
  void ArmRedraw() override { ++armed_redraw; }
  void SetUndoMenus(bool u, bool r) override {
    undo_menu = u;
    redo_menu = r;
  }
  void WaitKeysReleased(bool) override { ++waits; }
  void DoEvents() override {}
  void SetBusyPointer(bool) override {}
};

// Keeps references to the host and the state, so both must be declared before it and outlive it.
class FakeTools : public GridEditTools {
 public:
  FakeTools(FakeHost& host, EditorState& state) : host_(host), state_(state) {}
  std::vector<SplitRequest> splits;
  int fixes = 0;

  // Starts from the mark at or before the sample, or from mark 0 if there is none. With right set
  // it moves on one mark even from an exact hit: on marks 0, 100, 200, sample 100 gives 200. At
  // the last mark it stays there.
  int32_t SnapX(int32_t sample, bool right) override {
    auto& t = *host_.file->Timeline();
    int32_t i = t.FindLeft(sample);
    if (i < 0) i = 0;
    if (right && i < t.GetBounds()) ++i;
    return t.SampleNumber(i);
  }
  bool EventLineExists(int32_t sample) override {
    auto& t = *host_.file->Timeline();
    const int32_t i = t.FindLeft(sample);
    return i >= 0 && t.SampleNumber(i) == sample;
  }
  void InsertEventLine(int32_t sample, bool) override {
    host_.file->Timeline()->Add(sample);
    // A mark past the end lengthens the document, so Length does not fall behind the marks
    // inserted here.
    if (sample > host_.file->Length) host_.file->Length = sample;
  }
  // Removes the selected rows' events up to the cell end, then an off-event at the start.
  void DeleteHighlighted(bool insert_off, bool) override {
    auto& f = *host_.file;
    auto& ev = *f.Events();
    auto& ch = *f.Channels();
    const auto& sel = state_.GridSelection;
    const int32_t end = SnapX(sel.EndSample, true);
    for (int32_t row = sel.FirstRow; row <= sel.LastRow && row <= ch.GetBounds(); ++row) {
      const int32_t n = ch.Network(row), d = ch.Device(row), c = ch.Channel(row);
      for (int32_t i = ev.FindEnd(n, d, c); i >= 0 && i >= ev.FindBegin(n, d, c); --i) {
        const int32_t s = ev.SampleNumber(i);
        // The cell end is exclusive: with marks 1000 and 2000 and a selection from 1000 to 1000,
        // an event at 1000 goes and one at 2000 stays.
        if (s >= sel.StartSample && s < end) ev.Remove(i);
      }
      if (insert_off) {
        const int32_t i = ev.Add(n, d, c, sel.StartSample, true);
        ev.SetCommand(i, 33);
        ev.SetStartIntensity(i, 240);
        ev.SetEndIntensity(i, 240);
      }
    }
  }
  // Equal parts only (type 1), enough to see the request's range at work.
  void SplitCells(const SplitRequest& r) override {
    splits.push_back(r);
    if (r.SplitType != 1) return;
    // Amount parts need Amount - 1 inner marks: 0 to 100 in 3 parts adds 33 and 66. The width is
    // widened to 64 bits first because its product with i could overflow 32.
    for (int32_t i = 1; i < r.Amount; ++i) {
      InsertEventLine(r.StartSample +
                          static_cast<int32_t>(static_cast<int64_t>(r.EndSample - r.StartSample) *
                                               i / r.Amount),
                      false);
    }
  }
  void CheckFixChannels() override { ++fixes; }

 private:
  FakeHost& host_;
  EditorState& state_;
};

// Adds an event with its command and intensities; returns its row.
inline int32_t AddEvent(VelkinData3::File& f, int32_t n, int32_t d, int32_t c, int32_t sample,
                        int32_t command = 33, int32_t start = 1, int32_t end = 1,
                        int32_t setting = 0) {
  auto& ev = *f.Events();
  const int32_t i = ev.Add(n, d, c, sample, true);
  ev.SetCommand(i, command);
  ev.SetStartIntensity(i, start);
  ev.SetEndIntensity(i, end);
  ev.SetSetting(i, 0, setting);
  return i;
}

// Every table of the document as the undo code sees it.
inline std::string Tables(const VelkinData3::File& f) {
  std::string lookup;
  // operator+ takes lookup by reference, so its text is read after the UndoData call to its left
  // has finished.
  std::string all = f.Events()->UndoData() + "|" + f.Channels()->UndoData(lookup) + "|" + lookup +
                    "|" + f.Timeline()->UndoData();
  if (f.DrawObjects()) all += "|" + f.DrawObjects()->UndoData();
  return all + "|" + std::to_string(f.Length);
}

// The events of one address as (sample, command, start, end).
struct Ev {
  int32_t sample, command, start, end;
  bool operator==(const Ev&) const = default;
};
inline std::vector<Ev> EventsOf(const VelkinData3::File& f, int32_t n, int32_t d, int32_t c) {
  std::vector<Ev> out;
  const auto& ev = *f.Events();
  const int32_t first = ev.FindBegin(n, d, c);
  // An address without events gives an empty vector.
  if (first < 0) return out;
  for (int32_t i = first; i <= ev.FindEnd(n, d, c); ++i) {
    out.push_back({ev.SampleNumber(i), ev.Command(i), ev.StartIntensity(i), ev.EndIntensity(i)});
  }
  return out;
}

inline std::vector<int32_t> Marks(const VelkinData3::File& f) {
  std::vector<int32_t> out;
  const auto& t = *f.Timeline();
  // GetBounds is the last valid index, not a count, hence <=.
  for (int32_t i = 0; i <= t.GetBounds(); ++i) out.push_back(t.SampleNumber(i));
  return out;
}

}  // namespace vavoviruv::events::testing
