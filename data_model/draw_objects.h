#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "data_model/data_table.h"
#include "platform/object/event.h"

namespace VelkinData3 {

// The light objects drawn over the display picture, grouped by channel address; the objects of
// one address keep the order in which they were added. Angles and the aspect are kept in
// thousandths.
class DrawObjects {
 public:
  DrawObjects();
  DrawObjects(const DrawObjects&) = delete;
  DrawObjects& operator=(const DrawObjects&) = delete;

  int32_t Network(int32_t index) const;
  int32_t Device(int32_t index) const;
  int32_t Channel(int32_t index) const;
  int32_t X1(int32_t index) const;
  int32_t X2(int32_t index) const;
  int32_t Y1(int32_t index) const;
  int32_t Y2(int32_t index) const;
  double ArcStart(int32_t index) const;
  double ArcEnd(int32_t index) const;
  double Aspect(int32_t index) const;
  int32_t Radius(int32_t index) const;
  int32_t Style(int32_t index) const;
  // The scaled fields as stored, in thousandths: what a file holds, with nothing lost.
  int32_t ArcStartThousandths(int32_t index) const;
  int32_t ArcEndThousandths(int32_t index) const;
  int32_t AspectThousandths(int32_t index) const;

  void SetX1(int32_t index, int32_t value);
  void SetX2(int32_t index, int32_t value);
  void SetY1(int32_t index, int32_t value);
  void SetY2(int32_t index, int32_t value);
  // Stored as the nearest thousandth; a value beyond the 32-bit range of thousandths is an
  // overflow error.
  void SetArcStart(int32_t index, double value);
  void SetArcEnd(int32_t index, double value);
  void SetAspect(int32_t index, double value);
  void SetRadius(int32_t index, int32_t value);
  void SetStyle(int32_t index, int32_t value);
  void SetArcStartThousandths(int32_t index, int32_t value);
  void SetArcEndThousandths(int32_t index, int32_t value);
  void SetAspectThousandths(int32_t index, int32_t value);

  int32_t GetBounds() const;
  // A new object after the address's existing ones; -1 for an address whose key cannot be
  // stored.
  int32_t Add(int32_t network, int32_t device, int32_t channel);
  void Remove(int32_t index);
  void RemoveGroup(int32_t network, int32_t device, int32_t channel);
  // Moves all objects of one address behind any objects of another; the first moved row, or -1.
  int32_t MoveGroup(int32_t src_network, int32_t src_device, int32_t src_channel,
                    int32_t dest_network, int32_t dest_device, int32_t dest_channel);
  int32_t FindBegin(int32_t network, int32_t device, int32_t channel) const;
  int32_t FindEnd(int32_t network, int32_t device, int32_t channel) const;
  std::shared_ptr<DrawObjects> Clone() const;

  std::string UndoData() const;
  void SetUndoData(std::string_view data);

  velkin::object::Event<std::string> StatusChange;  // declared for hosts; never raised
  velkin::object::Event<> Refresh;
  velkin::object::Event<double> Progress;  // declared for hosts; never raised

 private:
  enum Column : int32_t {
    kKey = 0,
    kNetwork,
    kDevice,
    kChannel,
    kX1,
    kX2,
    kY1,
    kY2,
    kArcStart,
    kArcEnd,
    kRadius,  // stored before the aspect
    kAspect,
    kStyle,
    kColumnCount
  };

  void SetThousandths(int32_t column, int32_t index, double value);
  void WriteAddress(int32_t row, int32_t network, int32_t device, int32_t channel);

  std::unique_ptr<DataTable> table_;
};

}  // namespace VelkinData3
