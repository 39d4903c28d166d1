# Shared by ./test and ./run: install the Debian packages the build needs,
# then configure and build one build tree. Sourced, not run.

MIROL_PACKAGES="cmake ninja-build ccache g++ pkg-config
  libgtest-dev libgmock-dev libsqlite3-dev
  zlib1g-dev libbz2-dev libicu-dev libssl-dev libexpat1-dev libzip-dev libxlsxwriter-dev
  libcurl4-openssl-dev
  firebird3.0-server-core libfbclient2 firebird-dev firebird3.0-utils
  qt6-base-dev qt6-translations-l10n xvfb xauth xdg-utils
  shared-mime-info desktop-file-utils python3
  poppler-utils"

mirol_install_packages() {
  missing=""
  for pkg in $MIROL_PACKAGES; do
    dpkg -s "$pkg" >/dev/null 2>&1 || missing="$missing $pkg"
  done
  [ -z "$missing" ] && return 0
  echo "Installing:$missing"
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing Debian packages:$missing (run as root to install them)" >&2
    return 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  # shellcheck disable=SC2086
  apt-get install -y -qq --no-install-recommends $missing
}

# A clone in another folder reuses the same compiler cache: paths under the
# source root are hashed relative to it, and the working directory is not.
# Sourced by hand from a checkout's root, MIROL_ROOT is that root.
mirol_ccache_env() {
  export CCACHE_BASEDIR="${MIROL_ROOT:-$(pwd)}"
  export CCACHE_NOHASHDIR=1
  export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-include_file_mtime,include_file_ctime,time_macros}"
  export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
}

mirol_jobs() {
  # MIROL_JOBS lets several checkouts share one machine without starving it.
  [ -n "$MIROL_JOBS" ] && { echo "$MIROL_JOBS"; return; }
  nproc 2>/dev/null || echo 2
}
