/* vekimage: the whole public interface. */
#ifndef VEKIMAGE_VEKIMAGE_H
#define VEKIMAGE_VEKIMAGE_H

#include "vekimage/types.h"
#include "vekimage/model.h"
#include "vekimage/host.h"
#include "vekimage/host_display.h"
#include "vekimage/registry.h"
#include "vekimage/color.h"
#include "vekimage/io.h"
#include "vekimage/movie.h"
#include "vekimage/display.h"
#include "vekimage/geometry.h"
#include "vekimage/intergraph.h"
#include "vekimage/picture.h"

#endif
