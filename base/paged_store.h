// PagedStore: objects that are made one at a time and released all at once.
//
// Objects live in pages, so that a document's many thousands of nodes cost
// one allocation per page instead of one per few objects, and neighbours in
// making order are neighbours in memory. The first kSmallPages pages hold
// kFirstPage objects each, and each page after them twice as many as the
// one before, up to kLargestPage: a small document leaves little room
// unused, and a large one takes few allocations. An object never moves;
// all are destroyed, in making order, with the store, unless the owner
// releases them undestroyed.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace quillmark {

// The largest pages are kept to twice the first: with pages of 20 KB and
// more, a host converting deeply nested pages one after another had the C
// library give the heap back to the system after each and fault it in
// again for the next, twice the time of a conversion.
template <typename T, std::size_t kFirstPage = 64, std::size_t kSmallPages = 16,
          std::size_t kLargestPage = 2 * kFirstPage>
class PagedStore {
  static_assert(kFirstPage > 0 && kSmallPages > 0 && kLargestPage >= kFirstPage);

 public:
  PagedStore() = default;
  PagedStore(const PagedStore&) = delete;
  PagedStore& operator=(const PagedStore&) = delete;
  ~PagedStore() {
    // Every page before the last is full; the last holds used_ objects.
    for (std::size_t page = 0; page < pages_.size(); ++page) {
      const std::size_t count = page + 1 == pages_.size() ? used_ : CapacityOf(page);
      for (std::size_t i = 0; i < count; ++i) pages_[page].At(i)->~T();
    }
  }

  // Frees every page without destroying its objects; only for objects
  // whose destructors would release nothing.
  void ReleaseUndestroyed() {
    pages_.clear();
    used_ = 0;
    capacity_ = 0;
  }

  // A new object made from `arguments`; if making it throws, the store is
  // as it was (apart from an empty page it may keep).
  template <typename... Arguments>
  T& Make(Arguments&&... arguments) {
    if (used_ == capacity_) {
      const std::size_t capacity = CapacityOf(pages_.size());
      pages_.push_back(Page(capacity));
      used_ = 0;
      capacity_ = capacity;
    }
    T* object = ::new (pages_.back().Slot(used_)) T(std::forward<Arguments>(arguments)...);
    ++used_;
    return *object;
  }

 private:
  // Room for a page's objects, not value-initialised: the bytes are
  // written by the constructors.
  struct Page {
    explicit Page(std::size_t capacity)
        : bytes(static_cast<std::byte*>(::operator new(sizeof(T) * capacity, std::align_val_t{alignof(T)}))) {}
    struct Release {
      void operator()(std::byte* bytes) const { ::operator delete(bytes, std::align_val_t{alignof(T)}); }
    };
    std::unique_ptr<std::byte[], Release> bytes;
    std::byte* Slot(std::size_t i) { return bytes.get() + i * sizeof(T); }
    T* At(std::size_t i) { return std::launder(reinterpret_cast<T*>(Slot(i))); }
  };

  // The number of objects that the page numbered `page` holds.
  static std::size_t CapacityOf(std::size_t page) {
    std::size_t capacity = kFirstPage;
    for (std::size_t doubling = kSmallPages; doubling <= page && capacity < kLargestPage; ++doubling) capacity *= 2;
    return std::min(capacity, kLargestPage);
  }

  std::vector<Page> pages_;
  std::size_t used_ = 0;      // objects in the last page
  std::size_t capacity_ = 0;  // objects the last page holds; 0 with no page
};

}  // namespace quillmark
