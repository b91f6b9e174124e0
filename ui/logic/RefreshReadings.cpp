// SPDX-License-Identifier: GPL-3.0-or-later
#include "RefreshReadings.h"

#include <cstddef>
#include <vector>

#include "ServiceUtils.h"
#include "Services.h"

namespace zelkor {

// Stamps the answers with the current local time.
TRefreshReadings::TRefreshReadings(TServices* services) : TRefreshReadings(services, LocalNow()) {}

TRefreshReadings::TRefreshReadings(TServices* services, TDateTime began) {
  // Without a collection both maps stay empty, so StateNews knows nothing and ExeName asks the
  // record itself.
  if (services == nullptr) return;
  std::vector<TService*> records;
  std::vector<TReadingQuestion> questions;
  // Records and questions are built in step, so answers[index] belongs to records[index].
  for (int index = 0; index < services->Count(); ++index) {
    TService* record = services->Items(index);
    records.push_back(record);
    questions.push_back({record->Machine(), record->ServiceName(), record->StatusIsStale(), true});
  }
  const std::vector<TGatheredReading> answers = GatherReadings(questions);
  for (std::size_t index = 0; index < records.size(); ++index) {
    // A state left unanswered is asked by the record itself when it is next read.
    if (answers[index].Running) records[index]->TakeRunningAnswer(*answers[index].Running, began);
    if (answers[index].ExePath) FPaths.emplace(records[index], *answers[index].ExePath);
    // A trouble is kept as news. A running answer that was not held is kept as news with nothing
    // inside, meaning it was read. A held answer, or no answer, leaves no entry.
    if (answers[index].Unread)
      FStateNews.emplace(records[index], answers[index].Unread);
    else if (answers[index].Running && !answers[index].Held)
      FStateNews.emplace(records[index], std::nullopt);
  }
}

// An absent entry gives nothing; a present one gives its trouble, or nothing inside when the state
// was read.
std::optional<std::optional<TManagerTrouble>> TRefreshReadings::StateNews(const TService& service) const {
  const auto found = FStateNews.find(&service);
  if (found == FStateNews.end()) return std::nullopt;
  return found->second;
}

std::string TRefreshReadings::ExeName(const TService& service) const {
  const auto found = FPaths.find(&service);
  // Without a gathered path the record's own ExeName answers.
  return found != FPaths.end() ? found->second : service.ExeName();
}

}  // namespace zelkor
