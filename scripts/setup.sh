#!/usr/bin/env bash
# Installs every Debian package the build and the tests need, then checks that every
# program the scripts and the CMake files call is there. Idempotent; run as root.
#   XH_PREFLIGHT_EXTRA="prog=package ..."  adds checks (to try the preflight by hand)
set -euo pipefail
source "$(dirname "$0")/lib/args.sh"
xh_no_arguments "usage: scripts/setup.sh
  Installs the Debian packages the build and the tests need and checks the programs they call.
  XH_PREFLIGHT_EXTRA=\"prog=package ...\"  adds checks" "$@"
packages=(
  cmake ninja-build gcc g++ ccache pkg-config python3
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix
  gcc-mingw-w64-i686-posix g++-mingw-w64-i686-posix
  binutils-mingw-w64-x86-64 binutils-mingw-w64-i686
  wine64 fonts-liberation
  qt6-base-dev qt6-base-dev-tools libpng-dev zlib1g-dev libz-mingw-w64-dev
  qt6-tools-dev qt6-l10n-tools qt6-translations-l10n
  clang libclang-rt-dev llvm
  locales time
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# A comma-decimal locale, so the tests that keep texts and typed numbers free of the process
# locale run instead of skipping.
if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
  localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi

# Preflight: program (a name looked up on PATH, or a fixed path) = the package providing it.
# A missing one fails here, before any build, instead of leaving tests "Not Run".
tools=(
  cmake=cmake ctest=cmake ninja=ninja-build ccache=ccache gcc=gcc g++=g++
  x86_64-w64-mingw32-gcc-posix=gcc-mingw-w64-x86-64-posix
  x86_64-w64-mingw32-g++-posix=g++-mingw-w64-x86-64-posix
  x86_64-w64-mingw32-windres=binutils-mingw-w64-x86-64
  x86_64-w64-mingw32-objdump=binutils-mingw-w64-x86-64
  i686-w64-mingw32-gcc-posix=gcc-mingw-w64-i686-posix
  i686-w64-mingw32-g++-posix=g++-mingw-w64-i686-posix
  i686-w64-mingw32-windres=binutils-mingw-w64-i686
  i686-w64-mingw32-objdump=binutils-mingw-w64-i686
  /usr/lib/wine/wine64=wine64 /usr/lib/wine/wineserver=wine64
  /usr/lib/qt6/libexec/moc=qt6-base-dev-tools /usr/lib/qt6/libexec/rcc=qt6-base-dev-tools
  /usr/lib/qt6/libexec/uic=qt6-base-dev-tools
  /usr/lib/x86_64-linux-gnu/cmake/Qt6/Qt6Config.cmake=qt6-base-dev
  /usr/lib/qt6/bin/lrelease=qt6-l10n-tools
  /usr/lib/x86_64-linux-gnu/cmake/Qt6LinguistTools/Qt6LinguistToolsConfig.cmake=qt6-tools-dev
  /usr/share/qt6/translations/qtbase_ja.qm=qt6-translations-l10n
  /usr/src/googletest/CMakeLists.txt=googletest
  clang=clang clang++=clang llvm-symbolizer=llvm /usr/bin/time=time
  /usr/share/i18n/locales/de_DE=locales
)
# libFuzzer's runtime sits beside the clang that is installed.
if command -v clang >/dev/null 2>&1; then
  tools+=("$(clang -print-runtime-dir)/libclang_rt.fuzzer-x86_64.a=libclang-rt-dev")
fi
# shellcheck disable=SC2206
tools+=(${XH_PREFLIGHT_EXTRA:-})
absent=()
for entry in "${tools[@]}"; do
  prog=${entry%%=*}
  pkg=${entry#*=}
  if [[ $prog == /* ]]; then
    [ -e "$prog" ] && continue
  else
    command -v "$prog" >/dev/null 2>&1 && continue
  fi
  absent+=("$prog (package $pkg)")
done
if [ ${#absent[@]} -gt 0 ]; then
  echo "setup: missing after install:" >&2
  printf '  %s\n' "${absent[@]}" >&2
  exit 1
fi
