/* The shared-memory ring through which the engine hands its output to other processes on the
   same computer (the OBS source). Plain C, so the OBS plugin uses the very same layout.

   A ring is one POSIX shared-memory object: a header, then SlotCount slots, each a slot header
   followed by Height rows of Stride bytes of premultiplied BGRA. The writer fills the slot after
   the newest one: it makes the slot's Sequence odd, writes the pixels, makes it even again and
   then names the slot in Latest. A reader copies the slot named by Latest and keeps the copy only
   when the slot's Sequence was even and unchanged across the copy, so it never keeps a
   half-written frame. The writer refreshes WriterBeatNs on every engine tick; a reader refreshes
   ReaderBeatNs on every poll, and the writer renders only while a reader is there.
   Every shared field is read and written with the __atomic builtins. */
#ifndef GV_FRAME_RING_H
#define GV_FRAME_RING_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#define GV_FRAME_RING_MAGIC 0x52465647u /* "GVFR" in memory order */
#define GV_FRAME_RING_VERSION 1u
#define GV_FRAME_RING_SLOTS 3u
/* Larger pictures are refused as damage rather than mapped. */
#define GV_FRAME_RING_MAX_SIDE 8192u
/* A writer whose beat is older than this is gone (killed, stopped or hung). */
#define GV_FRAME_RING_STALE_NS 500000000ull
/* The writer renders only while a reader polled within this time. */
#define GV_FRAME_RING_READER_GONE_NS 2000000000ull

struct gv_frame_ring_header {
    uint32_t Magic;
    uint32_t Version;
    uint32_t Width;
    uint32_t Height;
    uint32_t Stride;
    uint32_t SlotCount;
    uint64_t SlotOffset; /* bytes from the start of the object to slot 0 */
    uint64_t SlotSize; /* bytes from one slot to the next, slot header included */
    uint32_t FramesPerSecond;
    uint32_t WriterPid;
    uint64_t Latest; /* 1 + index of the newest complete slot; 0 while none is */
    uint64_t WriterBeatNs; /* CLOCK_MONOTONIC */
    uint64_t ReaderBeatNs; /* CLOCK_MONOTONIC */
};

struct gv_frame_slot_header {
    uint64_t Sequence; /* odd while the slot is being written */
    uint64_t FrameNumber; /* the engine's frame count when it was rendered */
    uint64_t TimeNs; /* CLOCK_REALTIME when it was published */
    uint64_t Reserved;
};

/* Bytes the object takes for a picture of the given size. */
static inline uint64_t gv_frame_ring_object_size(uint32_t Width, uint32_t Height)
{
    const uint64_t slot = sizeof(struct gv_frame_slot_header) + (uint64_t)Width * 4u * Height;
    return sizeof(struct gv_frame_ring_header) + GV_FRAME_RING_SLOTS * slot;
}

/* Whether a header describes a ring this build can read inside an object of ObjectSize bytes;
   on refusal Why says why in words. */
static inline int gv_frame_ring_header_valid(
    const struct gv_frame_ring_header* Header, uint64_t ObjectSize, const char** Why)
{
    if (ObjectSize < sizeof(*Header)) {
        *Why = "shorter than its header";
        return 0;
    }
    if (Header->Magic != GV_FRAME_RING_MAGIC) {
        *Why = "not a gvTallis frame ring (wrong magic)";
        return 0;
    }
    if (Header->Version != GV_FRAME_RING_VERSION) {
        *Why = "unknown format version";
        return 0;
    }
    if (Header->Width == 0 || Header->Height == 0 || Header->Width > GV_FRAME_RING_MAX_SIDE
        || Header->Height > GV_FRAME_RING_MAX_SIDE || Header->Stride < Header->Width * 4u) {
        *Why = "impossible picture size";
        return 0;
    }
    if (Header->SlotCount == 0 || Header->SlotCount > 16 || Header->SlotOffset < sizeof(*Header)
        || Header->SlotSize < sizeof(struct gv_frame_slot_header) + (uint64_t)Header->Stride * Header->Height
        || Header->SlotOffset + Header->SlotCount * Header->SlotSize > ObjectSize) {
        *Why = "slots outside the object";
        return 0;
    }
    return 1;
}

/* FNV-1a: the instance key needs no cryptography, only the same answer in C and C++. */
static inline uint64_t gv_frame_ring_hash(const char* Text)
{
    uint64_t hash = 14695981039346656037ull;
    for (const unsigned char* c = (const unsigned char*)Text; *c; ++c) {
        hash ^= *c;
        hash *= 1099511628211ull;
    }
    return hash;
}

/* The object's name for the program output (Scene NULL or empty) or one scene alone, of the
   program whose application folder is Folder: an absolute path with symbolic links resolved and
   no trailing slash. */
static inline void gv_frame_ring_name(char* Name, size_t Size, const char* Folder, const char* Scene)
{
    if (Scene && *Scene)
        snprintf(Name, Size, "/gvtallis-%016llx-scene-%016llx",
            (unsigned long long)gv_frame_ring_hash(Folder), (unsigned long long)gv_frame_ring_hash(Scene));
    else
        snprintf(Name, Size, "/gvtallis-%016llx-program", (unsigned long long)gv_frame_ring_hash(Folder));
}

#define GV_FRAME_RING_NAME_SIZE 64

#endif
