/*  Part of the PNG stand-in (see png.h), which keeps its few types in one header. */
#pragma once
