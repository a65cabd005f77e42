#pragma once
// How the heap behaves in a run over many small workbooks: each workbook's buffers (the
// file's bytes, the deflate and inflate states, the writer's buffer) are a few hundred KiB
// that are taken and given back once per workbook, on every worker at once. By default the
// allocator maps the larger ones afresh and unmaps them (a TLB shootdown across every
// thread of the process each time), and grows and trims each thread's heap by a little
// every workbook. Called once at a program's start.

namespace tessaly::platform {

// Buffers up to a few MiB come from the heap, whose free top is kept for the next
// workbook rather than returned at once.
void KeepWorkbookBuffersInHeap();

}  // namespace tessaly::platform
