#pragma once

// Gives the heap that freed memory left behind back to the system (after a page with a large
// list closed): on a worker, a moment after the call, once the objects deleted from the event
// loop are gone. Calls in between are one. Where the C library cannot do it, nothing happens.
void trimHeapSoon();
