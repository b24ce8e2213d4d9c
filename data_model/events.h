#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data_model/data_table.h"
#include "data_model/event_record.h"
#include "data_model/recordset.h"
#include "platform/object/event.h"

namespace VelkinData3 {

class EventsBuilder;

// The editing events of one sequence, sorted by network, device, channel and sample, so one
// channel's events are one run of rows in time order. A channel's initial event sits at
// sample -1 and comes first in its run.
class Events {
  struct KeyBuffer;
  struct KeyCells;

 public:
  static constexpr int32_t MaxSetting = 0;

  Events();
  Events(const Events&) = delete;
  Events& operator=(const Events&) = delete;

  int32_t SampleNumber(int32_t index) const;
  int32_t Network(int32_t index) const;
  int32_t Device(int32_t index) const;
  int32_t Channel(int32_t index) const;
  int32_t Command(int32_t index) const;
  int32_t StartIntensity(int32_t index) const;
  int32_t EndIntensity(int32_t index) const;
  int32_t ShortInterval(int32_t index) const;
  int32_t LongInterval(int32_t index) const;
  int32_t Setting(int32_t index, int32_t setting_number) const;
  // Samples to the channel's next event; 1 for a channel's last event.
  int32_t EventLength(int32_t index) const;
  // Every field of the event in one record (Channel is the channel number, not a mask); all
  // fields 0 outside the table.
  EventRecord Record(int32_t index) const;

  // Moves the event to another sample (re-sorted); an event of the channel already there is
  // replaced. The initial event at -1 is copied instead of moved.
  void SetSampleNumber(int32_t index, int32_t value);
  void SetCommand(int32_t index, int32_t value);
  void SetStartIntensity(int32_t index, int32_t value);
  void SetEndIntensity(int32_t index, int32_t value);
  void SetShortInterval(int32_t index, int32_t value);
  void SetLongInterval(int32_t index, int32_t value);
  void SetSetting(int32_t index, int32_t setting_number, int32_t value);
  // Sets both rate bytes for a fade of this many samples.
  void SetEventLength(int32_t index, int32_t length);

  int32_t GetBounds() const;
  // Replaces every event by the records of `rs`. Throws, leaving the table as it was, when a
  // record holds a value that is not a whole number.
  void BulkCreate(const Recordset& rs);
  // The same from editing-event records (Channel is the channel number, not a mask), without
  // a recordset in between.
  void BulkCreate(std::span<const EventRecord> records);
  // The rows of each address, in one pass instead of a FindBegin and FindEnd per address.
  struct ChannelRun {
    int32_t network, device, channel, first, last;
  };
  // A table's rows as the loader that wrote them knows them.
  struct RowLayout {
    bool complete = false;
    std::vector<ChannelRun> runs;  // as ChannelRuns gives them
    std::vector<int32_t> samples;  // [row]
  };
  // Writes the rows of an emptied table in any order, for a loader that knows each event's row
  // (events sorted by address and sample, none repeated), without a list of records in
  // between. Every row must be put exactly once; Commit then raises Refresh. A writer that
  // ends without Commit leaves the table empty.
  class RowWriter {
   public:
    // Throws, leaving the table empty, when so many rows cannot be held.
    RowWriter(Events& events, size_t rows, size_t addresses);
    ~RowWriter();
    RowWriter(const RowWriter&) = delete;
    RowWriter& operator=(const RowWriter&) = delete;
    // Writes `r` (Channel is the channel number) as row `row`. `address` (below the number
    // given) is the caller's own number for r's address: the keys are kept per address, and
    // only the sample's digits change from one of its rows to the next. False, writing
    // nothing, when the keys do not fit their columns.
    bool Put(size_t row, const EventRecord& r, size_t address);
    void Commit();
    // Each address's run of rows and every row's sample as the rows were put, for a Bookmark
    // built without reading the rows again (Bookmark::Refresh); not complete unless the rows
    // form one run per address, addresses rising, as ChannelRuns would find them.
    RowLayout TakeLayout();

   private:
    struct Run {
      size_t first = SIZE_MAX, last = 0, count = 0;
    };
    Events& events_;
    std::unique_ptr<KeyCells[]> keys_;
    std::vector<Run> runs_;         // [address]
    std::vector<int32_t> samples_;  // [row]
    bool committed_ = false;
  };

  int32_t Add(int32_t network, int32_t device, int32_t channel, int32_t sample_number,
              bool overwrite = false);
  void Remove(int32_t index);
  // Removes rows `first` to `first + count - 1` (those inside the table) in one shift, keeping
  // any initial event among them, as removing each with Remove would; one Refresh.
  void RemoveRange(int32_t first, int32_t count);
  void RemoveGroup(int32_t network, int32_t device, int32_t channel);
  // Gives all events of one address another address. -1 when the source has no events, or
  // when the destination already has events (a block insert would break the time order).
  int32_t MoveGroup(int32_t src_network, int32_t src_device, int32_t src_channel,
                    int32_t dest_network, int32_t dest_device, int32_t dest_channel);
  int32_t FindLeft(int32_t network, int32_t device, int32_t channel, int32_t sample_number) const;
  int32_t FindRight(int32_t network, int32_t device, int32_t channel, int32_t sample_number) const;
  int32_t FindBegin(int32_t network, int32_t device, int32_t channel) const;
  int32_t FindEnd(int32_t network, int32_t device, int32_t channel) const;
  // False, with `runs` empty, unless every channel key is plain (three numbers as ChannelKey
  // writes them) and the keys rise: only then do the runs give the seeks' answers.
  bool ChannelRuns(std::vector<ChannelRun>& runs) const;
  std::shared_ptr<Events> Clone() const;

  std::string UndoData() const;
  void SetUndoData(std::string_view data);

  velkin::object::Event<std::string> StatusChange;  // declared for hosts; never raised
  velkin::object::Event<> Refresh;
  velkin::object::Event<double> Progress;  // declared for hosts; never raised

 private:
  friend class EventsBuilder;

  enum Column : int32_t {
    kEventKey = 0,
    kChannelKey,
    kNetwork,
    kDevice,
    kChannel,
    kSampleNumber,
    kCommand,
    kStartIntensity,
    kEndIntensity,
    kLongInterval,  // the long byte is stored before the short one
    kShortInterval,
    kSetting0,
  };

  // Where a long column lies in a row: after the two keys, 4 bytes a column.
  static constexpr int32_t LongOffset(Column c);

  bool InTable(int32_t index) const { return index >= 0 && index <= GetBounds(); }
  int32_t LongCell(Column c, int32_t index) const;
  // Writes keys and address of a row.
  void WriteAddress(int32_t row, int32_t network, int32_t device, int32_t channel,
                    int32_t sample_number);
  // The channel-limited result of a seek on the event key.
  int32_t FindWithin(int32_t network, int32_t device, int32_t channel, int32_t sample_number,
                     FindType find_type) const;

  template <typename Read>
  void BulkCreateFrom(size_t count, const Read& read);
  // Gives the table exactly `rows` rows, every one of which the caller then writes in full.
  // Throws, leaving the table as it was, when so many rows cannot be held.
  void ResizeForRewrite(size_t rows);
  // Writes keys, address and every field of a row (one whose keys fit).
  void WriteRow(int32_t row, const EventRecord& r);
  void WriteRow(int32_t row, const EventRecord& r, const KeyBuffer& key);
  // The same for records from `row` on; the keys' address part is built once per address.
  void WriteRows(int32_t row, std::span<const EventRecord> records);
  void WriteRow(int32_t row, const EventRecord& r, const KeyCells& key);
  // The address and fields of a row at `p`, after its keys.
  static void WriteFields(uint8_t* p, const EventRecord& r);
  // True when both keys of the address and sample fit their columns.
  static bool KeysFit(int32_t network, int32_t device, int32_t channel, int32_t sample_number);
  // The largest sample whose keys fit at the address, every sample from 0 to it fitting too;
  // -1 when not even sample 0 fits.
  static int32_t LargestFittingSample(int32_t network, int32_t device, int32_t channel);
  // The row Add puts a new event of this address and sample at: after every row whose key is
  // not larger.
  int32_t RowAfter(int32_t network, int32_t device, int32_t channel, int32_t sample_number) const;
  // Puts rows[k] before row at[k] (rising; the row count for the end), moving every row once:
  // rows[k] becomes row at[k] + k. With `layout`, also gives the table's layout as it then
  // stands, read on the way (incomplete when there is nothing to insert). Throws, leaving the
  // table as it was, when it cannot hold so many rows.
  void InsertRows(std::span<const int32_t> at, std::span<const EventRecord> rows,
                  RowLayout* layout);
  class RunScan;
  // The first row with exactly this address and sample, or -1.
  int32_t ExactRow(int32_t network, int32_t device, int32_t channel, int32_t sample_number) const;

  std::unique_ptr<DataTable> table_;
};

}  // namespace VelkinData3
