/*
 * Cuts a stretch of the timeline into smaller cells by adding snap points inside it; events are
 * not touched. SplitCells checks the request, then either gives the whole range to SplitRange or
 * walks the existing cells and hands them over one at a time. SplitRange works out the point times
 * for the chosen type and passes them to AddPoint, which also raises File.Length when a new last
 * point lies past it.
 */
#include "vavoviruv/editing/split_cells.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "data_model/file.h"
#include "platform/base/vb_math.h"
#include "vavoviruv/common/mod_error_handler.h"

namespace vavoviruv {

namespace {

using velkin::vb::CLng;

// A snap point as InsertEventLine adds one, without its redraw: the caller redraws once.
void AddPoint(VelkinData3::File& file, int32_t t) {
  const auto timeline = file.Timeline();
  const bool any = timeline->GetBounds() >= 0;
  // Read before Add, since afterwards the new point could itself be the last one.
  const int32_t last = any ? timeline->SampleNumber(timeline->GetBounds()) : 0;
  timeline->Add(t);
  if ((!any || t > last) && t > file.Length) file.Length = t;
}

int32_t SnapRight(const VelkinData3::File& file, int32_t sample) {
  const auto timeline = file.Timeline();
  int32_t index = timeline->FindLeft(sample);
  if (index < 0) index = 0;
  index = std::min(index + 1, timeline->GetBounds());
  // On the last point this gives that point itself, which SplitCells takes as no cell to the
  // right; an empty timeline gives -1.
  return index < 0 ? -1 : timeline->SampleNumber(index);
}

void SplitRange(VelkinData3::File& file, const SplitSpec& r) {
  const int32_t S = r.StartSample, E = r.EndSample, N = r.Amount;
  const double span = static_cast<double>(E) - S;
  const double B = r.LogBase;
  // F runs from 0 at x = 0 to 1 at x = 1, steep at first: with B = 10, F(0.5) = log10(5.5) = 0.74.
  // Measured from S this makes the first cells wide and the last narrow; measured back from E, the
  // reverse.
  const auto F = [B](double x) { return std::log((B - 1) * x + 1) / std::log(B); };
  const auto add = [&](double t) { AddPoint(file, CLng(t)); };
  const int32_t mid = S + static_cast<int32_t>((static_cast<int64_t>(E) - S) / 2);
  const double HL = static_cast<double>(mid) - S, HR = static_cast<double>(E) - mid;
  switch (r.SplitType) {
    case 1:
      for (int32_t i = 1; i <= N - 1; ++i) add(S + CLng(span * (static_cast<double>(i) / N)));
      break;
    case 2: {
      const double step = N / 1000.0 * 88200;
      for (int64_t i = 1;; ++i) {
        // Multiplying i by the step keeps rounding errors from adding up: 1 ms is 88.2 samples, so
        // the points fall at 88, 176 and 265.
        const int64_t t = S + static_cast<int64_t>(CLng(i * step));
        if (t >= E) break;
        add(static_cast<double>(t));
      }
      break;
    }
    case 5:
      for (int32_t i = 1; i <= N - 1; ++i) add(S + CLng(F(static_cast<double>(i) / N) * span));
      break;
    case 6:
      for (int32_t i = 1; i <= N - 1; ++i) add(E - CLng(F(static_cast<double>(i) / N) * span));
      break;
    case 7:
    case 8: {
      const bool convex = r.SplitType == 7;
      if (N % 2 != 0) {
        const int32_t h = N / 2;
        // An odd count has no point at mid, so the middle cell straddles it. With N = 5, B = 10
        // and halves of 1000, G is 845 and D is 155. Concave stretches the curve to W = 1078 and
        // gives 649, 911, 1089 and 1351; convex has K = 420 and W = 1840 and gives 285, 732, 1268
        // and 1715.
        const int32_t G = CLng(F(static_cast<double>(h) / (h + 1)) * HL);
        const double D = HL - G;
        const int32_t M = (N + 2) / 2;
        if (convex) {
          const int32_t K = CLng(D * 2.71);
          const double W = HL + 2.0 * K;
          for (int32_t i = 1; i <= M - 1; ++i)
            add(S + W - CLng(F(static_cast<double>(i) / M) * W));
          for (int32_t i = 1; i <= M - 1; ++i)
            add(S + W - 4.0 * K + CLng(F(static_cast<double>(i) / M) * W));
        } else {
          const double W = CLng(HL + D / 2);
          for (int32_t i = 1; i <= M - 1; ++i) add(S + CLng(F(static_cast<double>(i) / M) * W));
          for (int32_t i = 1; i <= M - 1; ++i) add(E - CLng(F(static_cast<double>(i) / M) * W));
        }
      } else {
        const int32_t M = N / 2;
        if (convex) {
          for (int32_t i = 1; i <= M - 1; ++i) add(mid - CLng(F(static_cast<double>(i) / M) * HL));
          add(mid);
          for (int32_t i = 1; i <= M - 1; ++i) add(mid + CLng(F(static_cast<double>(i) / M) * HR));
        } else {
          for (int32_t i = 1; i <= M - 1; ++i) add(S + CLng(F(static_cast<double>(i) / M) * HL));
          add(mid);
          for (int32_t i = 1; i <= M - 1; ++i) add(E - CLng(F(static_cast<double>(i) / M) * HR));
        }
      }
      break;
    }
    default:
      break;
  }
}

}  // namespace

bool SplitCells(VelkinData3::File& file, SplitSpec request, const std::function<void()>& refresh) {
  modErrorHandler::TraceStep("Split Cells");
  const int32_t type = request.SplitType;
  if (type < 1 || type > 8) return false;
  // A step of no length would never reach the end; a base outside 2 to 25 has no curve.
  if ((type == 2 || type == 4) && request.Amount <= 0) return false;
  if (type >= 5 && (request.LogBase < 2 || request.LogBase > 25)) return false;
  try {
    if (type == 3 || type == 4) {
      int32_t S = request.StartSample;
      const int32_t E = request.EndSample;
      SplitSpec cell = request;
      cell.SplitType = type == 3 ? 1 : 2;
      const auto timeline = file.Timeline();
      // By index over the points; the ones just added inside a cell lie before the new S.
      for (int32_t i = 0; i <= timeline->GetBounds(); ++i) {
        const int32_t P = timeline->SampleNumber(i);
        if (P > E) break;
        if (P < S || P >= E) continue;
        cell.StartSample = P;
        cell.EndSample = SnapRight(file, P);
        if (cell.EndSample <= P) break;  // the last snap point: no cell follows
        // A cell that reaches past E is still split whole, and the loop then stops.
        const bool more = cell.EndSample < E;
        if (more) S = cell.EndSample;
        SplitRange(file, cell);
        if (!more) break;
      }
    } else {
      SplitRange(file, request);
    }
  } catch (const std::exception& e) {
    modErrorHandler::ReportError(5, "frmMain.SplitCells", e.what());
    return false;
  }
  if (refresh) refresh();
  return true;
}

}  // namespace vavoviruv
