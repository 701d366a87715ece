// A list of listeners, observers or views that may be changed while it is being walked.
//
// Additions and removals made during forEach are queued and applied when the outermost
// pass ends: additions first, then removals, so an entry added and removed in one pass is
// gone afterwards. Not thread-safe; UI thread only.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace QPNGUI {

template <typename T>
class DispatchList {
public:
  void add(const T& x) {
    if (inDispatch)
      additions.push_back(x);
    else
      entries.push_back(x);
  }

  void remove(const T& x) {
    if (inDispatch) {
      removals.push_back(x);
      return;
    }
    auto it = std::find(entries.begin(), entries.end(), x);
    if (it != entries.end())
      entries.erase(it);
  }

  bool empty() const { return entries.empty(); }

  // Calls f on each entry present when the pass starts, by position. Entries added during
  // the pass are not called; entries removed during it are still called if not yet reached.
  template <typename F>
  void forEach(F&& f) {
    if (entries.empty())
      return;
    Pass pass(*this);
    const std::size_t count = entries.size();
    for (std::size_t i = 0; i < count; ++i)
      f(entries[i]);
  }

  // Like forEach, from the last entry to the first; f answers true to stop the walk.
  template <typename F>
  void forEachReverseUntil(F&& f) {
    if (entries.empty())
      return;
    Pass pass(*this);
    for (std::size_t i = entries.size(); i-- > 0;)
      if (f(entries[i]))
        break;
  }

  std::size_t size() const { return entries.size(); }

private:
  // Restores the flag and, for the outermost pass, applies the queues, also when a callback
  // throws, so that the list never stays stuck in its dispatching state.
  struct Pass {
    explicit Pass(DispatchList& l) : list(l), wasInDispatch(l.inDispatch) { l.inDispatch = true; }
    ~Pass() {
      list.inDispatch = wasInDispatch;
      if (!wasInDispatch)
        list.postForEach();
    }
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;
    DispatchList& list;
    bool wasInDispatch;
  };

  void postForEach() {
    std::vector<T> added;
    added.swap(additions);
    for (const auto& x : added)
      add(x);
    std::vector<T> removed;
    removed.swap(removals);
    for (const auto& x : removed)
      remove(x);
  }

  std::vector<T> entries;
  std::vector<T> removals;
  std::vector<T> additions;
  bool inDispatch{false};
};

}  // namespace QPNGUI
