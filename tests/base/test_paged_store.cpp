// The paged store: objects made across pages of growing size keep their
// addresses and are each destroyed once, in making order.

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "base/paged_store.h"

namespace quillmark {
namespace {

// Notes its number in `destroyed` when it goes.
struct Noted {
  Noted(std::size_t number, std::vector<std::size_t>& destroyed) : number(number), destroyed(&destroyed) {}
  ~Noted() { destroyed->push_back(number); }
  Noted(const Noted&) = delete;
  Noted& operator=(const Noted&) = delete;
  std::size_t number;
  std::vector<std::size_t>* destroyed;
};

TEST(PagedStore, ObjectsStayPutAndGoOnceInMakingOrder) {
  // Pages of 2 objects, the first 3 pages at that size, then doubling up
  // to 8: counts that end inside a page and on its last object, in the
  // small pages, the growing ones and the largest.
  for (std::size_t count : {0u, 1u, 2u, 5u, 6u, 7u, 10u, 14u, 15u, 22u, 30u, 31u, 100u}) {
    std::vector<std::size_t> destroyed;
    {
      PagedStore<Noted, 2, 3, 8> store;
      std::vector<Noted*> made;
      for (std::size_t i = 0; i < count; ++i) made.push_back(&store.Make(i, destroyed));
      for (std::size_t i = 0; i < count; ++i) ASSERT_EQ(made[i]->number, i) << count;
    }
    ASSERT_EQ(destroyed.size(), count);
    for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(destroyed[i], i) << count;
  }
}

TEST(PagedStore, ReleasedUndestroyedObjectsAreNotDestroyedAndTheStoreStartsAgain) {
  std::vector<std::size_t> destroyed;
  {
    PagedStore<Noted, 2, 1, 4> store;
    for (std::size_t i = 0; i < 9; ++i) store.Make(i, destroyed);
    store.ReleaseUndestroyed();
    for (std::size_t i = 0; i < 3; ++i) store.Make(100 + i, destroyed);
  }
  EXPECT_EQ(destroyed, (std::vector<std::size_t>{100, 101, 102}));
}

}  // namespace
}  // namespace quillmark
