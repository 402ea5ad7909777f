# Shell shared by the scripts: sourced, not run. scripts/windows and
# scripts/web both build a static Qt from Debian's own qt6-base source of the
# host's version.

log() { printf '== %s\n' "$*"; }

# apt-get with these arguments. While another apt holds one of its locks
# (the package lists' during an update, dpkg's, the downloads'), as a
# desktop's daily update or another of these scripts may, it says so once
# and tries again until that one is done; any other failure is its own.
apt_get() {
    local out status said=""
    local busy='Could not get lock|Unable to (acquire|lock)'
    while :; do
        status=0
        out=$(DEBIAN_FRONTEND=noninteractive apt-get "$@" 2>&1) || status=$?
        if ((status)) && grep -qE "$busy" <<<"$out"; then
            if [[ -z $said ]]; then
                log "Waiting for another package manager: $(grep -m1 -E "$busy" <<<"$out" | sed 's/^E: //')"
                said=1
            fi
            sleep 1
            continue
        fi
        ((status == 0)) || printf '%s\n' "$out" >&2
        return "$status"
    done
}

# Installs the Debian packages given that are not installed yet.
apt_install() {
    local missing=() p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    ((${#missing[@]})) || return 0
    log "Installing: ${missing[*]}"
    apt_get update -qq
    apt_get install -y -qq --no-install-recommends "${missing[@]}"
}

# What names one build of Qt: the version, the lines in qt_tools (a
# compiler's version, say), the options in qt_options and the content of the
# patches in qt_patches. Its hash names the install folder.
qt_identity() {
    printf '%s\n' "$qt_version" "${qt_tools[@]}" "${qt_options[@]}"
    local p
    for p in "${qt_patches[@]}"; do
        printf 'patch %s %s\n' "$(basename "$p")" "$(sha256sum < "$p" | cut -c1-64)"
    done
}

# Unpacks Debian's source of qt6-base version $qt_version into the folder
# $1, applies the patches in qt_patches, and sets qt_src to the unpacked
# tree. The download stays between runs; the tree is unpacked again only
# when the patches differ from those it has, so that a build tree beside it
# rebuilds just the files they touch.
qt_source() {
    local work=$1
    # Debian's source of the same suite: a deb-src entry beside the binary one.
    local list=/etc/apt/sources.list.d/kavlin-deb-src.sources
    if [[ ! -f $list ]]; then
        # The same mirror as the machine's own entry for its suite.
        local suite uri
        suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
        uri=$(apt-get indextargets --format '$(TARGET_OF) $(RELEASE) $(REPO_URI)' \
            | awk -v s="$suite" '$1 == "deb" && $2 == s { print $3; exit }')
        [[ -n $uri ]] || { echo "No Debian package source for $suite is configured" >&2; exit 1; }
        cat > "$list" <<SRC
Types: deb-src
URIs: $uri
Suites: $suite
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
        apt_get update -qq
    fi
    local dsc=$work/qt6-base_${qt_version#*:}.dsc
    if [[ ! -f $dsc ]]; then
        rm -rf "$work"
        mkdir -p "$work"
        (cd "$work" && apt-get source --download-only -qq "qt6-base=$qt_version" >/dev/null 2>&1) \
            || (cd "$work" && apt-get source --download-only "qt6-base=$qt_version")
    fi
    # What the unpacked tree was patched with: nothing is an empty record.
    local want=""
    if ((${#qt_patches[@]})); then
        want=$(cat "${qt_patches[@]}" | sha256sum | cut -c1-64)
    fi
    qt_src=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'qt6-base-*')
    if [[ ! -f $work/source-ready || $(cat "$work/source-ready") != "$want" || ! -d $qt_src ]]; then
        if [[ -n $qt_src ]]; then
            rm -rf "$qt_src"
        fi
        rm -f "$work/source-ready"
        (cd "$work" && dpkg-source --no-check -x "$(basename "$dsc")" >/dev/null)
        qt_src=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'qt6-base-*')
        local p
        for p in "${qt_patches[@]}"; do
            log "Applying $(basename "$p") to Qt's source"
            patch -d "$qt_src" -p1 --forward --quiet < "$p"
        done
        printf '%s' "$want" > "$work/source-ready"
    fi
    [[ -d $qt_src ]] || { echo "No qt6-base source in $work" >&2; exit 1; }
}

# Builds the static Qt named by qt_identity into $qt_prefix, once: a folder
# holding kavlin-qt-stamp is complete and is reused. Reads cache,
# qt_version, qt_tools, qt_options, qt_patches, qt_prefix, qt_what (for
# the log) and nice_cmd; the arguments go to CMake's configure (the
# toolchain file, say).
build_qt() {
    if [[ -f $qt_prefix/kavlin-qt-stamp ]]; then
        log "Qt $qt_version for $qt_what: cached in $qt_prefix"
        return
    fi
    # Source and build tree of this Qt version stay: a change of options or
    # patches rebuilds only what it touches, and an interrupted build
    # resumes where it stopped.
    local work=$cache/work-${qt_version//[^A-Za-z0-9.]/_}
    log "Building Qt $qt_version for $qt_what into $qt_prefix (long)"
    local t0=$SECONDS
    local qt_src
    qt_source "$work"

    rm -rf "$qt_prefix"
    # Configured afresh: an option taken out of the list would stay in the
    # old cache. The objects stay, and only what the options touch rebuilds.
    rm -f "$work/build/CMakeCache.txt"
    "${nice_cmd[@]}" cmake -G Ninja -S "$qt_src" -B "$work/build" \
        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
        -DCMAKE_INSTALL_PREFIX="$qt_prefix" \
        "$@" "${qt_options[@]}"
    "${nice_cmd[@]}" cmake --build "$work/build" -j"$(nproc)"
    cmake --install "$work/build" >/dev/null
    qt_identity > "$qt_prefix/kavlin-qt-stamp"
    # Builds of other Qt versions, options or patches are of no further use.
    find "$cache" -mindepth 1 -maxdepth 1 \( -name 'qt-*' ! -path "$qt_prefix" \
        -o -name 'work*' ! -path "$work" \) -exec rm -rf {} +
    log "Qt built in $(( (SECONDS - t0) / 60 )) min $(( (SECONDS - t0) % 60 )) s"
}

# The install folder of the Qt that qt_identity names.
qt_prefix_for() {
    local key
    key=$(qt_identity | sha256sum | cut -c1-12)
    echo "$cache/qt-${qt_version//[^A-Za-z0-9.]/_}-$key"
}

# A program's build folder set up with another Qt (an older version, other
# options) starts again: its cache still names that Qt's files.
fresh_for_qt() {
    grep -qxF "Qt6_DIR:PATH=$qt_prefix/lib/cmake/Qt6" "$1/CMakeCache.txt" 2>/dev/null || rm -rf "$1"
}
