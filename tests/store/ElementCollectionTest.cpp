/*
 * Checks CElementCollection and, more briefly, ProgramCollection: capacity in blocks of 128, slots
 * without gaps, a status that tells whether a lookup succeeded, and ownership of the stored
 * pointers. On the Collection fixture, AddNew numbers elements in creation order and Walk reads
 * those numbers back through GetFirst and GetNext, so a wrong order shows up as a wrong list. A
 * counter raised by each element's destructor shows when the collection deletes something. Lookups
 * and adds overwrite the status, so a test has to read it before making the next such call.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "store/ElementCollection.h"
#include "store/ProgramCollection.h"

namespace {

// An element that counts its destructions and knows the order it was made in.
struct Tracked : CElement {
    // The counter is borrowed, not owned: the destructor writes through this pointer, so the int
    // must outlive the element.
    Tracked(int id, int* destroyed) : id(id), destroyed(destroyed) {}
    ~Tracked() override { ++*destroyed; }
    int Compare(const CElement*, const CElement*) const override { return 0; }
    int id;
    int* destroyed;
};

// Holds the state each test starts from afresh: an empty collection, ids from 0 and no
// destructions.
class Collection : public ::testing::Test {
protected:
    // The result has no owner until it is added to a collection; after Add the collection deletes
    // it, unless it is removed with false as the second argument.
    Tracked* Make() { return new Tracked(nextId++, &destroyed); }
    Tracked* AddNew() {
        Tracked* element = Make();
        collection.Add(element);
        return element;
    }
    std::vector<int> Walk() {
        std::vector<int> ids;
        // Ends on a null element or on any status other than 1, so a walk that wrongly leaves the
        // status at 0 comes out too short. The cast below holds because the fixture's tests store
        // nothing but Tracked elements.
        for (CElement* e = collection.GetFirst(); e != nullptr && collection.GetStatus() == 1;
             e = collection.GetNext(e))
            ids.push_back(static_cast<Tracked*>(e)->id);
        return ids;
    }

    int destroyed = 0;
    int nextId = 0;
    // Declared after the counter so that it is destroyed before it: the collection's destructor
    // deletes the remaining elements, and each of those still increments `destroyed`.
    CElementCollection collection;
};

} // namespace

TEST_F(Collection, StartsEmptyWith128SlotsAndStatusOne) {
    EXPECT_EQ(collection.GetStatus(), 1);
    EXPECT_EQ(collection.GetCount(), 0);
    EXPECT_EQ(collection.GetCapacity(), 128u);
    EXPECT_TRUE(collection.IsValidIndex(127));
    EXPECT_FALSE(collection.IsValidIndex(128));
    EXPECT_EQ(collection.GetAt(0), nullptr);
    // On an empty collection GetFirst finds nothing and sets the status to 0, which is why the
    // check for the initial 1 stands at the top.
    EXPECT_EQ(collection.GetFirst(), nullptr);
    EXPECT_EQ(collection.GetStatus(), 0);
}

TEST(ProgramCollectionBasics, StartsWithStatusZero) {
    ProgramCollection programs;
    // The starting status differs from that of CElementCollection, which begins at 1.
    EXPECT_EQ(programs.GetStatus(), 0);
    EXPECT_EQ(programs.GetCount(), 0);
    EXPECT_EQ(programs.GetCapacity(), 128u);
}

TEST_F(Collection, GrowsBy128AndKeepsIndices) {
    std::vector<Tracked*> added;
    for (int i = 0; i < 128; ++i) {
        added.push_back(AddNew());
        ASSERT_EQ(collection.GetStatus(), 1);
    }
    EXPECT_EQ(collection.GetCapacity(), 128u);
    // With 128 elements every slot is taken, so the 129th add must grow the array by one block, to
    // 256. The pointers and their indices have to survive the move.
    added.push_back(AddNew());
    EXPECT_EQ(collection.GetStatus(), 1);
    EXPECT_EQ(collection.GetCapacity(), 256u);
    EXPECT_EQ(collection.GetCount(), 129);
    for (std::uint32_t i = 0; i < added.size(); ++i) {
        EXPECT_EQ(collection.GetAt(i), added[i]) << i;
        EXPECT_EQ(collection.IndexOf(added[i]), i);
    }
    EXPECT_FALSE(collection.IsOccupied(129));
    EXPECT_TRUE(collection.IsValidIndex(255));

    // Crosses the second boundary: 256 slots are full, and the element with index 256 is the
    // 257th, giving 3 * 128 = 384.
    while (collection.GetCount() < 257)
        AddNew();
    EXPECT_EQ(collection.GetCapacity(), 384u);
    EXPECT_EQ(collection.GetAt(256), collection.GetAt(collection.IndexOf(collection.GetAt(256))));
    EXPECT_EQ(static_cast<Tracked*>(collection.GetAt(256))->id, 256);
}

TEST_F(Collection, RemovingCloseTheGapInOrder) {
    Tracked* first = AddNew();
    Tracked* second = AddNew();
    Tracked* third = AddNew();
    // Slots hold ids 0, 1, 2. Taking out slot 1 moves id 2 down into it, and slot 2 becomes free.
    collection.Remove(collection.IndexOf(second), true);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(collection.GetCount(), 2);
    EXPECT_EQ(collection.GetAt(0), first);
    EXPECT_EQ(collection.GetAt(1), third);
    EXPECT_EQ(collection.GetAt(2), nullptr);
    EXPECT_EQ(Walk(), (std::vector<int>{0, 2}));
    // The next add fills the first free slot behind the others.
    Tracked* fourth = AddNew();
    EXPECT_EQ(collection.IndexOf(fourth), 2u);
}

TEST_F(Collection, RemovingTheOnlyElementEmptiesIt) {
    Tracked* only = AddNew();
    collection.Remove(collection.IndexOf(only), true);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(collection.GetCount(), 0);
    EXPECT_EQ(collection.GetAt(0), nullptr);
    EXPECT_FALSE(collection.IsOccupied(0));
    EXPECT_EQ(collection.GetFirst(), nullptr);
    EXPECT_EQ(collection.GetStatus(), 0);
    Tracked* again = AddNew();
    EXPECT_EQ(collection.IndexOf(again), 0u);
    // The id is 1 although the slot is 0, because nextId keeps counting after a removal.
    EXPECT_EQ(Walk(), std::vector<int>{1});
}

TEST_F(Collection, RemoveWithoutDestroyHandsTheElementBack) {
    Tracked* kept = AddNew();
    AddNew();
    collection.Remove(0, false);
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(collection.GetCount(), 1);
    // Index 0 is also the answer for "not found", and slot 0 now holds the other element. Only the
    // status of 0 on the next line tells the two meanings apart.
    EXPECT_EQ(collection.IndexOf(kept), 0u);
    EXPECT_EQ(collection.GetStatus(), 0);
    // Removing with false ended the collection's ownership, so the test has to free the element
    // itself.
    delete kept;
}

TEST_F(Collection, RemoveOfAFreeOrInvalidSlotChangesNothing) {
    AddNew();
    AddNew();
    // With two elements stored, 2 is the first free slot, 127 the last valid index, 128 the first
    // invalid one, and 0xFFFFFFFF the largest 32-bit index.
    for (std::uint32_t index : {2u, 127u, 128u, 5000u, 0xFFFFFFFFu}) {
        collection.Remove(index, true);
        EXPECT_EQ(collection.GetCount(), 2) << index;
    }
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(Walk(), (std::vector<int>{0, 1}));
}

TEST_F(Collection, QueriesAndRemoveLeaveTheStatusAlone) {
    Tracked* a = AddNew();
    AddNew();
    AddNew();
    // The last operation removes the highest slot, never slot 0, so `a` stays stored and can still
    // be used to set the status to 1.
    const std::vector<std::pair<const char*, std::function<void()>>> operations = {
        {"GetAt", [&] { collection.GetAt(0); }},
        {"GetAt beyond", [&] { collection.GetAt(1000); }},
        {"IsOccupied", [&] { collection.IsOccupied(1); }},
        {"IsValidIndex", [&] { collection.IsValidIndex(7); }},
        {"GetCount", [&] { collection.GetCount(); }},
        {"Remove of a free slot", [&] { collection.Remove(100, true); }},
        {"Remove", [&] { collection.Remove(collection.GetCount() - 1, true); }},
    };
    // Both values are tried, since an operation that always set 1, or always set 0, would pass
    // with just one of them.
    for (int expected : {0, 1}) {
        for (const auto& [name, operation] : operations) {
            collection.IndexOf(expected == 1 ? a : nullptr);   // sets the status to `expected`
            ASSERT_EQ(collection.GetStatus(), expected);
            operation();
            EXPECT_EQ(collection.GetStatus(), expected) << name;
            // Refills to three after a removal. This follows the status check because Add sets the
            // status too.
            if (collection.GetCount() < 3)
                AddNew();
        }
    }
}

TEST_F(Collection, IndexOfReportsThroughTheStatus) {
    AddNew();
    Tracked* b = AddNew();
    EXPECT_EQ(collection.IndexOf(b), 1u);
    EXPECT_EQ(collection.GetStatus(), 1);
    EXPECT_EQ(collection.IndexOf(nullptr), 0u);
    EXPECT_EQ(collection.GetStatus(), 0);
    Tracked stranger(99, &destroyed);
    // The returned index is ignored: for an element that isn't stored, only the status carries the
    // answer.
    collection.IndexOf(&stranger);
    EXPECT_EQ(collection.GetStatus(), 0);
    destroyed = 0;
}

TEST_F(Collection, GetNextEndsAtTheLastAndForStrangers) {
    EXPECT_EQ(collection.GetNext(nullptr), nullptr);
    EXPECT_EQ(collection.GetStatus(), 0);

    Tracked* a = AddNew();
    Tracked* b = AddNew();
    Tracked* c = AddNew();
    EXPECT_EQ(collection.GetNext(a), b);
    EXPECT_EQ(collection.GetStatus(), 1);
    EXPECT_EQ(collection.GetNext(c), nullptr);
    EXPECT_EQ(collection.GetStatus(), 0);

    Tracked stranger(99, &destroyed);
    EXPECT_EQ(collection.GetNext(&stranger), nullptr);
    EXPECT_EQ(collection.GetStatus(), 0);
    EXPECT_EQ(collection.GetNext(nullptr), nullptr);
    EXPECT_EQ(collection.GetStatus(), 0);
}

TEST_F(Collection, GetNextSearchesItsArgumentNotTheLastWalkedSlot) {
    Tracked* a = AddNew();
    Tracked* b = AddNew();
    Tracked* c = AddNew();
    Tracked* d = AddNew();
    EXPECT_EQ(collection.GetFirst(), a);
    EXPECT_EQ(collection.GetNext(a), b);
    EXPECT_EQ(collection.GetNext(b), c);
    // Out of walking order: the answer depends only on the argument.
    EXPECT_EQ(collection.GetNext(a), b);
    EXPECT_EQ(collection.GetNext(c), d);
    EXPECT_EQ(collection.GetNext(b), c);

    // After a removal the remembered slot holds another element.
    collection.Remove(collection.IndexOf(c), true);
    // The slots are now a, b, d, so the successor of b is whatever moved into c's old slot.
    EXPECT_EQ(collection.GetNext(b), d);
    EXPECT_EQ(collection.GetNext(a), b);
    EXPECT_EQ(collection.GetNext(d), nullptr);
    EXPECT_EQ(collection.GetStatus(), 0);
}

TEST_F(Collection, LongWalkVisitsEveryElementInOrder) {
    for (int i = 0; i < 10000; ++i)
        AddNew();
    std::vector<int> ids = Walk();
    ASSERT_EQ(ids.size(), 10000u);
    for (int i = 0; i < 10000; ++i)
        ASSERT_EQ(ids[i], i);
    EXPECT_EQ(collection.GetCapacity(), 10112u);   // 79 growths of 128
    // The slots past the last element are free up to the capacity, and none lies beyond it,
    // however much room the array's memory keeps.
    for (std::uint32_t i = 10000; i < 10112; ++i)
        ASSERT_FALSE(collection.IsOccupied(i)) << i;
    EXPECT_TRUE(collection.IsValidIndex(10111));
    EXPECT_FALSE(collection.IsValidIndex(10112));
    EXPECT_EQ(collection.GetAt(10112), nullptr);
    EXPECT_EQ(collection.GetAt(20000), nullptr);
}

TEST_F(Collection, NullIsNotStored) {
    AddNew();
    collection.Add(nullptr);
    EXPECT_EQ(collection.GetStatus(), 0);
    EXPECT_EQ(collection.GetCount(), 1);
    EXPECT_EQ(collection.GetAt(1), nullptr);
}

TEST(CollectionOwnership, DestroyingTheCollectionDestroysEveryRecord) {
    // Records are destroyed through the virtual destructor of the element.
    struct CountedRecord : CProgramElement {
        explicit CountedRecord(int* destroyed) : destroyed(destroyed) {}
        ~CountedRecord() override { ++*destroyed; }
        int* destroyed;
    };
    int destroyed = 0;
    {
        ProgramCollection programs;
        // 300 records need three blocks, so ownership is also checked across two growths.
        for (int i = 0; i < 300; ++i)
            programs.Add(new CountedRecord(&destroyed));
        programs.Remove(5, true);
        EXPECT_EQ(destroyed, 1);
    }
    // One record went with Remove and the other 299 with the collection, at the end of the inner
    // scope.
    EXPECT_EQ(destroyed, 300);
}

TEST(CollectionOwnership, AnElementAddedTwiceIsDestroyedOnce) {
    int destroyed = 0;
    {
        CElementCollection collection;
        auto* twice = new Tracked(0, &destroyed);
        collection.Add(twice);
        collection.Add(new Tracked(1, &destroyed));
        // The slots now hold twice, 1, twice: a duplicate pointer takes a slot of its own and is
        // counted.
        collection.Add(twice);
        EXPECT_EQ(collection.GetCount(), 3);
        // Still stored in slot 1 after this: not destroyed yet.
        collection.Remove(0, true);
        EXPECT_EQ(destroyed, 0);
        EXPECT_EQ(collection.GetAt(1), twice);
    }
    // Two distinct objects filled three slots. Deleting once per slot would free `twice` a second
    // time.
    EXPECT_EQ(destroyed, 2);
}
