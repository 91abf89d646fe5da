// Saving movies: as FLI/FLC through the movie writer, or as numbered still files through the
// writing dispatch.
#include <algorithm>
#include <cstring>
#include <string>

#include "io/animation.h"
#include "color/palette_optimizer.h"
#include "core/guard.h"
#include "core/host.h"
#include "core/stop.h"
#include "io/dispatch.h"
#include "movie/movie.h"

namespace vek::movie {
namespace {

// One palette of at most 256 colours over every frame of an RGB movie, into the movie's palette
// arrays; 1 when the stop function asked to stop.
int optimizeMovie(Movie &m, int *count, int stop) {
    const int frames = countFrom(m.firstFrame);
    Scratch views = Scratch::tagged(tag("MOVp"), sizeof(palette::FrameView) * size_t(std::max(frames, 1)));
    if (!views) return IMAGE_ERR_NO_MEMORY;
    auto *view = views.as<palette::FrameView>();
    int i = 0;
    for (const MovieFrame *f = m.firstFrame; f; f = f->next, ++i) view[i] = {f->image, f->x0, f->y0, f->x1, f->y1};
    return palette::optimizeFrames(m.red, m.green, m.blue, count, 256, {view, size_t(frames)}, stop);
}

int saveFli(const char *path, int type, Movie &m, HostBlock &picture, int stop, int progress) {
    FliFile *f = nullptr;
    if (int status = animation::createFli(&f, &m.size, m.speed, path, type == IMAGEFILE_FLC)) return status;
    StopPoll poll(stop);
    bool stopped = false;
    int count = m.colorCount;
    if (isRgb(m)) {
        const int optimized = optimizeMovie(m, &count, stop);
        if (optimized < 0) {
            animation::completeFli(f);
            return optimized;
        }
        stopped = optimized != 0;
    }
    int status = 0, index = 0;
    const int total = m.frameCount;
    // The first failing append ends the save and is its status.
    for (const MovieFrame *frame = m.firstFrame; frame && !stopped && status == 0; frame = frame->next, ++index) {
        if (poll.plain()) break;
        reportProgress(progress, index, total);
        paint(picture.data(), m, *frame);
        const PaletteView palette{m.red, m.green, m.blue, count};
        status = isRgb(m) ? animation::appendFliFromRGB(f, palette, picture.data(), stop)
                          : animation::appendFliFromMap(f, picture.data(), palette, stop);
    }
    animation::completeFli(f);
    return status;
}

// Numbered still files: file i is the path with its number increased by i. Each picture is
// painted over the one before, which composes it as the frames up to it do.
int saveStills(const char *path, int type, int mode, const Movie &m, HostBlock &picture, bool quality,
               int qualityValue, int stop, int progress) {
    const int total = m.frameCount;
    // Without a number in the name every frame would overwrite the first.
    if (countFrom(m.firstFrame) > 1 && !host().fileNames->incrementNumber(path, 1)) return IMAGE_ERR_BAD_ARG;
    int index = 0;
    for (const MovieFrame *frame = m.firstFrame; frame; frame = frame->next, ++index) {
        paint(picture.data(), m, *frame);
        reportProgress(progress, index, total);
        const auto numbered = host().fileNames->incrementNumber(path, index);
        const std::string name = numbered ? *numbered : std::string(path);
        const WriteRequest still{.name = name.c_str(),
                                 .type = type,
                                 .mode = mode,
                                 .size = &m.size,
                                 .image = picture.data(),
                                 .palette = {m.red, m.green, m.blue, m.colorCount},
                                 .quality = qualityValue,
                                 .stop = stop};
        int status;
        if (isRgb(m))
            status = quality ? dispatch::extWriteRgb(still) : dispatch::writeRgb(still);
        else
            status = quality ? dispatch::extWriteMap(still) : dispatch::writeMap(still);
        // The first failing write ends the save and is its status.
        if (status != 0) return status;
    }
    return 0;
}

int save(const char *path, int type, int mode, Movie *movie, bool quality, int qualityValue, int stop,
         int progress) {
    if (!movie) return IMAGE_ERR_BAD_ARG;
    if (!path) return IMAGE_ERR_CANNOT_OPEN;
    HostBlock picture = newPicture(*movie);
    if (!picture) return IMAGE_ERR_NO_MEMORY;
    std::memset(picture.data(), 0, pictureBytes(*movie));
    if (type == IMAGEFILE_FLI || type == IMAGEFILE_FLC) return saveFli(path, type, *movie, picture, stop, progress);
    return saveStills(path, type, mode, *movie, picture, quality, qualityValue, stop, progress);
}

}  // namespace

int saveMovie(const char *path, int type, int mode, Movie *movie, int stop, int progress) {
    return save(path, type, mode, movie, false, 0, stop, progress);
}

int extendedSaveMovie(const char *path, int type, int mode, Movie *movie, int quality, int stop, int progress) {
    if ((type >= 0 && type <= IMAGEFILE_FLC) || type == IMAGEFILE_INGR_COT)
        return saveMovie(path, type, mode, movie, stop, progress);
    if (type == IMAGEFILE_JPEG) return save(path, type, mode, movie, true, quality, stop, progress);
    return IMAGE_ERR_BAD_FORMAT;
}

}  // namespace vek::movie

using namespace vek;

extern "C" {

VEK_EXPORT int imageRUX_saveMovie(const char *path, int type, int mode, Movie *movie, int stop, int progress) {
    return guarded([&] { return movie::saveMovie(path, type, mode, movie, stop, progress); });
}

VEK_EXPORT int imageRUX_extendedSaveMovie(const char *path, int type, int mode, Movie *movie, int quality, int stop,
                                          int progress) {
    return guarded([&] { return movie::extendedSaveMovie(path, type, mode, movie, quality, stop, progress); });
}

}  // extern "C"
