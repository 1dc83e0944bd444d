/*
 * Checks a table that hands out numeric ids for shared objects and returns them by id and type.
 * The first test follows a few resources through adding, look-up, closing and clearing on one
 * thread. The second has several threads add and close at once, then compares what the table still
 * holds with what the threads kept.
 */
#include "framework/core/resource_table.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>

namespace hostkit {
namespace {

// `KIND` names the type a caller asks for and `kind()` the object actually held; a typed look-up
// is refused when the two differ.
struct Note final : Resource {
  static constexpr std::string_view KIND = "note";
  explicit Note(std::string text) : text(std::move(text)) {}
  std::string_view kind() const override { return KIND; }
  std::string text;
};

struct Other final : Resource {
  static constexpr std::string_view KIND = "other";
  std::string_view kind() const override { return KIND; }
};

TEST(ResourceTable, AddressesResourcesByIdAndKindUntilClosed) {
  ResourceTable table;
  const ResourceId first = *table.add(std::make_shared<Note>("a"));
  const ResourceId second = *table.add(std::make_shared<Other>());
  const ResourceId third = *table.add(std::make_shared<Note>("c"));
  EXPECT_GT(first, 0u);
  EXPECT_EQ(table.ids(), (std::vector<ResourceId>{first, second, third}));
  EXPECT_EQ((*table.get<Note>(third))->text, "c");

  // Taken before the close, so that this pointer outlasts the table's own.
  auto held = *table.get<Note>(first);
  ASSERT_TRUE(table.close(first));
  EXPECT_EQ(held->text, "a") << "a holder keeps a closed resource alive";

  // Every refusal names the id and changes nothing.
  struct Case {
    std::string what;
    std::expected<std::shared_ptr<Note>, std::string> got;
    std::string error;
  };
  // The look-ups run while this list is being built, so it has to come after the close of `first`.
  const std::vector<Case> refused = {
      {"closed", table.get<Note>(first), fmt::format("resource id {} not found", first)},
      {"never added", table.get<Note>(999), "resource id 999 not found"},
      {"other kind", table.get<Note>(second),
       fmt::format("resource id {} holds a resource of kind `other`, not `note`", second)},
  };
  for (const auto& c : refused) {
    ASSERT_FALSE(c.got) << c.what;
    EXPECT_EQ(c.got.error(), c.error) << c.what;
  }
  EXPECT_EQ(table.close(first).error(), fmt::format("resource id {} not found", first));
  EXPECT_EQ(table.ids(), (std::vector<ResourceId>{second, third}));

  // Ids are not reused after a close.
  const ResourceId fourth = *table.add(std::make_shared<Note>("d"));
  // The closed `first` leaves a gap, yet the new id is above the highest one given.
  EXPECT_GT(fourth, third);
  EXPECT_FALSE(table.add(nullptr));
  table.clear();
  EXPECT_TRUE(table.ids().empty());
}

TEST(ResourceTable, ThreadsAddingAndClosingAtOnceGetDistinctIdsAndLoseNothing) {
  ResourceTable table;
  constexpr int THREADS = 8;
  constexpr int PER_THREAD = 500;
  // One list per thread, all made before any thread starts, so no thread touches another's list
  // and no lock is needed.
  std::vector<std::vector<ResourceId>> kept(THREADS);
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t) {
    // `t` is copied because the loop goes on changing it while the thread runs.
    threads.emplace_back([&, t] {
      for (int i = 0; i < PER_THREAD; ++i) {
        const ResourceId id = *table.add(std::make_shared<Note>(std::to_string(i)));
        // Every second resource is closed again at once, by the thread that made it.
        if (i % 2 == 0) {
          EXPECT_TRUE(table.close(id));
        } else {
          kept[t].push_back(id);
        }
      }
    });
  }
  // All threads must have ended before their lists are read.
  for (auto& thread : threads)
    thread.join();
  std::set<ResourceId> expected;
  for (const auto& ids : kept)
    expected.insert(ids.begin(), ids.end());
  // Each thread keeps its 250 odd rounds, 8 * 250 = 2000 in all. A set drops repeats, so an id
  // given out twice would make the count fall short.
  EXPECT_EQ(expected.size(), static_cast<std::size_t>(THREADS * PER_THREAD / 2));
  const auto ids = table.ids();
  EXPECT_EQ(std::set<ResourceId>(ids.begin(), ids.end()), expected);
}

}  // namespace
}  // namespace hostkit
