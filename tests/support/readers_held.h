#pragma once
#include "engine/records/key_list.h"

// Holds the background key readers of queues opened meanwhile (their positions are then answered in
// their snapshot), until release() or the end of the scope.
class ReadersHeld {
public:
    explicit ReadersHeld(bool held = true) { engine::KeyList::holdReaders(held); }
    ~ReadersHeld() { release(); }
    ReadersHeld(const ReadersHeld &) = delete;
    ReadersHeld &operator=(const ReadersHeld &) = delete;
    void release() { engine::KeyList::holdReaders(false); }
};
