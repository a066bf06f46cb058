/* The OBS source "gvTallis Program": the program output (or one scene alone) of a gvTallis on
   this computer, read from the frame ring the program's engine publishes. A reader thread polls
   the ring and keeps the newest complete frame; the render thread only uploads it, under a lock
   it never waits for. */
#include "gvengine/gvFrameRing.h"

#include <obs-module.h>
#include <util/platform.h>
#include <util/threading.h>

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <stdbool.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

OBS_DECLARE_MODULE()

#define SETTING_FOLDER "folder"
#define SETTING_SCENE "scene"
/* How often the reader looks for a new frame: twice per frame of a 50 fps engine. */
#define POLL_NS 10000000ull
/* How often it tries to open a ring that is not there (yet). */
#define RETRY_NS 250000000ull

struct ring_mapping {
    int fd;
    void* memory;
    size_t size;
    ino_t inode;
};

struct gv_source {
    obs_source_t* source;
    pthread_t thread;
    bool thread_started;
    volatile bool stopping;

    pthread_mutex_t settings_lock;
    char ring_name[GV_FRAME_RING_NAME_SIZE]; /* guarded by settings_lock */
    bool settings_changed; /* guarded by settings_lock */

    pthread_mutex_t frame_lock;
    uint8_t* frame; /* guarded by frame_lock: the newest frame, Width * 4 bytes a row */
    size_t frame_size; /* guarded by frame_lock: bytes allocated for frame */
    uint32_t width; /* guarded by frame_lock */
    uint32_t height; /* guarded by frame_lock */
    bool frame_fresh; /* guarded by frame_lock: not yet uploaded */
    bool publishing; /* guarded by frame_lock: false shows nothing */

    /* Render thread only. */
    gs_texture_t* texture;
    uint32_t texture_width, texture_height;
    bool draw;
};

static uint64_t monotonic_ns(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (uint64_t)now.tv_sec * 1000000000ull + (uint64_t)now.tv_nsec;
}

/* The folder gvTallis keeps its files in when nothing else says: the user's data folder. */
static void default_folder(char* folder, size_t size)
{
    const char* data = getenv("XDG_DATA_HOME");
    const char* home = getenv("HOME");
    if (data && *data)
        snprintf(folder, size, "%s/Graviel Tallis", data);
    else
        snprintf(folder, size, "%s/.local/share/Graviel Tallis", home ? home : "");
}

/* Both ends name the ring after the folder with links resolved and no trailing slash. */
static void canonical_folder(const char* folder, char* out, size_t size)
{
    char resolved[PATH_MAX];
    if (realpath(folder, resolved))
        snprintf(out, size, "%s", resolved);
    else
        snprintf(out, size, "%s", folder);
    size_t length = strlen(out);
    while (length > 1 && out[length - 1] == '/')
        out[--length] = '\0';
}

static void ring_unmap(struct ring_mapping* ring)
{
    if (ring->memory)
        munmap(ring->memory, ring->size);
    if (ring->fd >= 0)
        close(ring->fd);
    ring->memory = NULL;
    ring->fd = -1;
}

/* Maps the ring Name; false when it is not there or refused. A damaged ring is logged once per
   object (Refused remembers its inode). */
static bool ring_map(const char* name, struct ring_mapping* ring, ino_t* refused)
{
    const int fd = shm_open(name, O_RDWR, 0);
    if (fd < 0)
        return false;
    struct stat status;
    if (fstat(fd, &status) != 0 || status.st_size < (off_t)sizeof(struct gv_frame_ring_header)) {
        if (*refused != status.st_ino)
            blog(LOG_WARNING, "[gvTallis] refuses the frame ring %s: shorter than its header", name);
        *refused = status.st_ino;
        close(fd);
        return false;
    }
    void* memory = mmap(NULL, (size_t)status.st_size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (memory == MAP_FAILED) {
        blog(LOG_WARNING, "[gvTallis] cannot map the frame ring %s: %s", name, strerror(errno));
        close(fd);
        return false;
    }
    const struct gv_frame_ring_header* header = memory;
    const char* why = NULL;
    if (__atomic_load_n(&header->Magic, __ATOMIC_ACQUIRE) != GV_FRAME_RING_MAGIC && status.st_size > 0
        && header->Version == 0 && header->Width == 0) {
        /* Being created: the writer sets the magic last. */
        munmap(memory, (size_t)status.st_size);
        close(fd);
        return false;
    }
    if (!gv_frame_ring_header_valid(header, (uint64_t)status.st_size, &why)) {
        if (*refused != status.st_ino)
            blog(LOG_WARNING, "[gvTallis] refuses the frame ring %s: %s", name, why);
        *refused = status.st_ino;
        munmap(memory, (size_t)status.st_size);
        close(fd);
        return false;
    }
    ring->fd = fd;
    ring->memory = memory;
    ring->size = (size_t)status.st_size;
    ring->inode = status.st_ino;
    return true;
}

/* Whether the object mapped is still the one under its name and its writer is alive. */
static bool ring_alive(const struct ring_mapping* ring)
{
    struct stat status;
    if (fstat(ring->fd, &status) != 0 || status.st_nlink == 0)
        return false;
    const struct gv_frame_ring_header* header = ring->memory;
    const uint64_t beat = __atomic_load_n(&header->WriterBeatNs, __ATOMIC_ACQUIRE);
    return monotonic_ns() - beat < GV_FRAME_RING_STALE_NS;
}

/* Copies the newest complete frame into Copy (Width * 4 bytes a row); false when there is none
   or the writer overtook the copy. */
static bool ring_copy_latest(const struct ring_mapping* ring, uint8_t* copy, uint64_t* seen)
{
    const struct gv_frame_ring_header* header = ring->memory;
    const uint64_t latest = __atomic_load_n(&header->Latest, __ATOMIC_ACQUIRE);
    if (latest == 0 || latest > header->SlotCount)
        return false;
    const uint8_t* base = (const uint8_t*)ring->memory + header->SlotOffset + (latest - 1) * header->SlotSize;
    const struct gv_frame_slot_header* slot = (const struct gv_frame_slot_header*)base;
    const uint64_t before = __atomic_load_n(&slot->Sequence, __ATOMIC_ACQUIRE);
    if ((before & 1u) != 0 || (before == *seen && latest == seen[1]))
        return false;
    const uint8_t* pixels = base + sizeof(struct gv_frame_slot_header);
    const size_t row = (size_t)header->Width * 4u;
    for (uint32_t y = 0; y < header->Height; ++y)
        memcpy(copy + y * row, pixels + (size_t)y * header->Stride, row);
    __atomic_thread_fence(__ATOMIC_ACQUIRE);
    if (__atomic_load_n(&slot->Sequence, __ATOMIC_RELAXED) != before)
        return false;
    seen[0] = before;
    seen[1] = latest;
    return true;
}

static void set_publishing(struct gv_source* context, bool publishing, const char* name)
{
    pthread_mutex_lock(&context->frame_lock);
    const bool changed = context->publishing != publishing;
    context->publishing = publishing;
    pthread_mutex_unlock(&context->frame_lock);
    if (changed && !publishing)
        blog(LOG_INFO, "[gvTallis] no gvTallis publishes on %s: the source is transparent", name);
}

static void* reader_thread(void* data)
{
    struct gv_source* context = data;
    os_set_thread_name("gvtallis-source");
    struct ring_mapping ring = { .fd = -1 };
    char name[GV_FRAME_RING_NAME_SIZE] = "";
    ino_t refused = 0;
    uint64_t seen[2] = { 0, 0 };
    uint8_t* copy = NULL;
    size_t copy_size = 0;
    uint64_t next_try = 0;

    while (!context->stopping) {
        pthread_mutex_lock(&context->settings_lock);
        if (context->settings_changed) {
            context->settings_changed = false;
            snprintf(name, sizeof(name), "%s", context->ring_name);
            ring_unmap(&ring);
            refused = 0;
            next_try = 0;
            set_publishing(context, false, name);
        }
        pthread_mutex_unlock(&context->settings_lock);

        if (ring.memory && !ring_alive(&ring)) {
            ring_unmap(&ring);
            set_publishing(context, false, name);
        }
        if (!ring.memory && monotonic_ns() >= next_try) {
            next_try = monotonic_ns() + RETRY_NS;
            /* A ring whose writer died stays behind until the program runs again: its last
               frame is not shown. */
            if (ring_map(name, &ring, &refused) && !ring_alive(&ring))
                ring_unmap(&ring);
            if (ring.memory) {
                const struct gv_frame_ring_header* header = ring.memory;
                blog(LOG_INFO, "[gvTallis] reading the frame ring %s (%ux%u)", name, header->Width,
                    header->Height);
                seen[0] = seen[1] = 0;
            }
        }
        if (ring.memory) {
            struct gv_frame_ring_header* header = ring.memory;
            __atomic_store_n(&header->ReaderBeatNs, monotonic_ns(), __ATOMIC_RELEASE);
            const size_t size = (size_t)header->Width * 4u * header->Height;
            if (size > copy_size) {
                free(copy);
                copy = malloc(size);
                copy_size = copy ? size : 0;
            }
            if (copy && ring_copy_latest(&ring, copy, seen)) {
                pthread_mutex_lock(&context->frame_lock);
                /* Swapped, so the next copy goes into the buffer the render thread is done with. */
                uint8_t* previous = context->frame;
                const size_t previous_size = context->frame_size;
                context->frame = copy;
                context->frame_size = copy_size;
                context->width = header->Width;
                context->height = header->Height;
                context->frame_fresh = true;
                context->publishing = true;
                pthread_mutex_unlock(&context->frame_lock);
                copy = previous;
                copy_size = previous_size;
            }
        }
        os_sleepto_ns(os_gettime_ns() + POLL_NS);
    }
    ring_unmap(&ring);
    free(copy);
    return NULL;
}

static void update_ring_name(struct gv_source* context, obs_data_t* settings)
{
    const char* folder = obs_data_get_string(settings, SETTING_FOLDER);
    const char* scene = obs_data_get_string(settings, SETTING_SCENE);
    char fallback[PATH_MAX];
    if (!folder || !*folder) {
        default_folder(fallback, sizeof(fallback));
        folder = fallback;
    }
    char canonical[PATH_MAX];
    canonical_folder(folder, canonical, sizeof(canonical));
    pthread_mutex_lock(&context->settings_lock);
    gv_frame_ring_name(context->ring_name, sizeof(context->ring_name), canonical, scene);
    context->settings_changed = true;
    pthread_mutex_unlock(&context->settings_lock);
}

static const char* gv_source_name(void* type_data)
{
    UNUSED_PARAMETER(type_data);
    return "gvTallis Program";
}

static void gv_source_update(void* data, obs_data_t* settings)
{
    update_ring_name(data, settings);
}

static void* gv_source_create(obs_data_t* settings, obs_source_t* source)
{
    struct gv_source* context = bzalloc(sizeof(*context));
    context->source = source;
    context->width = 1920;
    context->height = 1080;
    pthread_mutex_init(&context->settings_lock, NULL);
    pthread_mutex_init(&context->frame_lock, NULL);
    update_ring_name(context, settings);
    if (pthread_create(&context->thread, NULL, reader_thread, context) == 0)
        context->thread_started = true;
    else
        blog(LOG_ERROR, "[gvTallis] cannot start the reader thread");
    return context;
}

static void gv_source_destroy(void* data)
{
    struct gv_source* context = data;
    context->stopping = true;
    if (context->thread_started)
        pthread_join(context->thread, NULL);
    obs_enter_graphics();
    gs_texture_destroy(context->texture);
    obs_leave_graphics();
    free(context->frame);
    pthread_mutex_destroy(&context->settings_lock);
    pthread_mutex_destroy(&context->frame_lock);
    bfree(context);
}

static uint32_t gv_source_width(void* data)
{
    struct gv_source* context = data;
    return context->texture ? context->texture_width : context->width;
}

static uint32_t gv_source_height(void* data)
{
    struct gv_source* context = data;
    return context->texture ? context->texture_height : context->height;
}

static void gv_source_render(void* data, gs_effect_t* unused)
{
    UNUSED_PARAMETER(unused);
    struct gv_source* context = data;
    /* Never waits: a frame the reader is handing over now is drawn on the next render. */
    if (pthread_mutex_trylock(&context->frame_lock) == 0) {
        context->draw = context->publishing;
        if (context->frame_fresh && context->frame) {
            if (!context->texture || context->texture_width != context->width
                || context->texture_height != context->height) {
                gs_texture_destroy(context->texture);
                context->texture
                    = gs_texture_create(context->width, context->height, GS_BGRA_UNORM, 1, NULL, GS_DYNAMIC);
                context->texture_width = context->width;
                context->texture_height = context->height;
            }
            if (context->texture)
                gs_texture_set_image(context->texture, context->frame, context->width * 4u, false);
            context->frame_fresh = false;
        }
        pthread_mutex_unlock(&context->frame_lock);
    }
    if (!context->draw || !context->texture)
        return;
    /* The frames are premultiplied and already in the canvas's encoding: blend them as such and
       let no sRGB conversion touch them. */
    const bool previous_srgb = gs_framebuffer_srgb_enabled();
    gs_enable_framebuffer_srgb(false);
    gs_blend_state_push();
    gs_blend_function(GS_BLEND_ONE, GS_BLEND_INVSRCALPHA);
    gs_effect_t* effect = obs_get_base_effect(OBS_EFFECT_DEFAULT);
    gs_eparam_t* image = gs_effect_get_param_by_name(effect, "image");
    gs_effect_set_texture(image, context->texture);
    while (gs_effect_loop(effect, "Draw"))
        gs_draw_sprite(context->texture, 0, context->texture_width, context->texture_height);
    gs_blend_state_pop();
    gs_enable_framebuffer_srgb(previous_srgb);
}

static void gv_source_defaults(obs_data_t* settings)
{
    char folder[PATH_MAX];
    default_folder(folder, sizeof(folder));
    obs_data_set_default_string(settings, SETTING_FOLDER, folder);
    obs_data_set_default_string(settings, SETTING_SCENE, "");
}

static obs_properties_t* gv_source_properties(void* data)
{
    UNUSED_PARAMETER(data);
    obs_properties_t* properties = obs_properties_create();
    obs_properties_add_path(
        properties, SETTING_FOLDER, "gvTallis application folder", OBS_PATH_DIRECTORY, NULL, NULL);
    obs_property_t* scene = obs_properties_add_text(properties, SETTING_SCENE, "Scene", OBS_TEXT_DEFAULT);
    obs_property_set_long_description(
        scene, "The name of one engine scene to show alone; empty: the program output");
    return properties;
}

static struct obs_source_info gv_source_info = {
    .id = "gvtallis_program",
    .type = OBS_SOURCE_TYPE_INPUT,
    .output_flags = OBS_SOURCE_VIDEO | OBS_SOURCE_CUSTOM_DRAW,
    .get_name = gv_source_name,
    .create = gv_source_create,
    .destroy = gv_source_destroy,
    .update = gv_source_update,
    .get_defaults = gv_source_defaults,
    .get_properties = gv_source_properties,
    .get_width = gv_source_width,
    .get_height = gv_source_height,
    .video_render = gv_source_render,
};

bool obs_module_load(void)
{
    obs_register_source(&gv_source_info);
    return true;
}

const char* obs_module_name(void)
{
    return "gvTallis";
}

const char* obs_module_description(void)
{
    return "The program output of a gvTallis on this computer, with its key";
}
