# Third-party libraries, all from Debian packages (scripts/install-deps).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(Boost 1.74 REQUIRED)
# Asio and Beast are compiled separately: their non-template code (the reactor, the socket calls,
# the HTTP parser, the WebSocket deflate and hashing) is built once in korvani_boost_net instead
# of in every translation unit of the network code. The macros must be the same in every
# translation unit of a program, so they are set for the whole tree; every target that uses
# Boost::headers links the library.
add_compile_definitions(BOOST_ASIO_SEPARATE_COMPILATION BOOST_BEAST_SEPARATE_COMPILATION)
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/korvani_boost_net.cpp CONTENT
     "#include <utility>\n#include <boost/asio/impl/src.hpp>\n#include <boost/beast/src.hpp>\n")
add_library(korvani_boost_net STATIC ${CMAKE_BINARY_DIR}/korvani_boost_net.cpp)
target_link_libraries(korvani_boost_net PUBLIC Threads::Threads)
# g++ 12 sees Beast's HTTP parser's optional content length as maybe-uninitialized when inlined
# with sanitizers; it is initialised on every path.
target_compile_options(korvani_boost_net PRIVATE -Wno-maybe-uninitialized)
set_property(TARGET Boost::headers APPEND PROPERTY INTERFACE_LINK_LIBRARIES korvani_boost_net)
find_package(fmt REQUIRED)
find_package(spdlog REQUIRED)
find_package(CLI11 REQUIRED)
find_package(CURL REQUIRED)
# TLS of the backend and of the relay's hop to it (Boost.Beast over OpenSSL). Asio's TLS code is
# compiled separately like the rest (see korvani_boost_net), in a library of its own so that only
# the programs that speak TLS link OpenSSL.
find_package(OpenSSL REQUIRED)
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/korvani_boost_ssl.cpp CONTENT
     "#include <utility>\n#include <boost/asio/ssl/impl/src.hpp>\n")
add_library(korvani_boost_ssl STATIC ${CMAKE_BINARY_DIR}/korvani_boost_ssl.cpp)
target_link_libraries(korvani_boost_ssl PUBLIC Boost::headers OpenSSL::SSL OpenSSL::Crypto)
find_package(SQLite3 REQUIRED)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
# The backend decodes and re-encodes uploaded pictures.
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)

# Debian's SOCI ships no CMake package: link its libraries by name.
find_library(SOCI_CORE_LIB soci_core REQUIRED)
find_library(SOCI_SQLITE3_LIB soci_sqlite3 REQUIRED)
find_library(SOCI_POSTGRESQL_LIB soci_postgresql REQUIRED)
find_path(SOCI_INCLUDE_DIR soci/soci.h REQUIRED)
add_library(korvani_soci INTERFACE)
target_include_directories(korvani_soci INTERFACE ${SOCI_INCLUDE_DIR} /usr/include/postgresql)
target_link_libraries(korvani_soci INTERFACE ${SOCI_CORE_LIB} ${SOCI_SQLITE3_LIB}
                      ${SOCI_POSTGRESQL_LIB} SQLite::SQLite3 ${CMAKE_DL_LIBS})
add_library(korvani::soci ALIAS korvani_soci)

pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(SDL2_TTF REQUIRED IMPORTED_TARGET SDL2_ttf)
pkg_check_modules(SDL2_IMAGE REQUIRED IMPORTED_TARGET SDL2_image)
pkg_check_modules(SDL2_MIXER REQUIRED IMPORTED_TARGET SDL2_mixer)
pkg_check_modules(SDL2_GFX REQUIRED IMPORTED_TARGET SDL2_gfx)
add_library(korvani_sdl INTERFACE)
target_link_libraries(korvani_sdl INTERFACE PkgConfig::SDL2 PkgConfig::SDL2_TTF
                      PkgConfig::SDL2_IMAGE PkgConfig::SDL2_MIXER PkgConfig::SDL2_GFX)
add_library(korvani::sdl ALIAS korvani_sdl)

if(KORVANI_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(KORVANI_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
