# Finds the two OpenCV modules the program links, core and imgproc, from Debian's
# libopencv-core-dev and libopencv-imgproc-dev. OpenCV's own CMake config ships only in the
# libopencv-dev metapackage, which drags in every module and its dependencies (GDAL, VTK,
# FFmpeg, GStreamer, Qt 5...), so the headers and the two libraries are found here instead.
#
# Defines OpenCVLight_FOUND, OpenCVLight_VERSION, OpenCVLight_INCLUDE_DIR and the imported
# targets OpenCVLight::core and OpenCVLight::imgproc (their headers come in as system headers).
include(FindPackageHandleStandardArgs)

find_path(OpenCVLight_INCLUDE_DIR opencv2/core.hpp PATH_SUFFIXES opencv4)
# Each module's header is looked for too: with only core installed, imgproc's library is not enough.
find_path(OpenCVLight_imgproc_INCLUDE_DIR opencv2/imgproc.hpp PATH_SUFFIXES opencv4)

set(suffix)
if(OpenCVLight_INCLUDE_DIR AND EXISTS ${OpenCVLight_INCLUDE_DIR}/opencv2/core/version.hpp)
  file(STRINGS ${OpenCVLight_INCLUDE_DIR}/opencv2/core/version.hpp lines
       REGEX "^#define CV_VERSION_(MAJOR|MINOR|REVISION)[ \t]+[0-9]+")
  set(parts)
  foreach(part MAJOR MINOR REVISION)
    string(REGEX MATCH "CV_VERSION_${part}[ \t]+([0-9]+)" _ "${lines}")
    list(APPEND parts ${CMAKE_MATCH_1})
  endforeach()
  list(JOIN parts . OpenCVLight_VERSION)
  # On Windows OpenCV names its libraries with the version, digits only: opencv_core460.
  list(JOIN parts "" suffix)
endif()
find_library(OpenCVLight_core_LIBRARY NAMES opencv_core opencv_core${suffix})
find_library(OpenCVLight_imgproc_LIBRARY NAMES opencv_imgproc opencv_imgproc${suffix})
mark_as_advanced(OpenCVLight_INCLUDE_DIR OpenCVLight_imgproc_INCLUDE_DIR OpenCVLight_core_LIBRARY OpenCVLight_imgproc_LIBRARY)

find_package_handle_standard_args(OpenCVLight
  REQUIRED_VARS OpenCVLight_core_LIBRARY OpenCVLight_imgproc_LIBRARY OpenCVLight_INCLUDE_DIR
                OpenCVLight_imgproc_INCLUDE_DIR
  VERSION_VAR OpenCVLight_VERSION
  REASON_FAILURE_MESSAGE "on Debian: apt-get install libopencv-core-dev libopencv-imgproc-dev")

if(OpenCVLight_FOUND)
  foreach(module core imgproc)
    if(NOT TARGET OpenCVLight::${module})
      add_library(OpenCVLight::${module} UNKNOWN IMPORTED)
      set_target_properties(OpenCVLight::${module} PROPERTIES
        IMPORTED_LOCATION ${OpenCVLight_${module}_LIBRARY}
        INTERFACE_INCLUDE_DIRECTORIES ${OpenCVLight_INCLUDE_DIR})
    endif()
  endforeach()
  set_property(TARGET OpenCVLight::imgproc PROPERTY INTERFACE_LINK_LIBRARIES OpenCVLight::core)
endif()
