# Shell shared by scripts/windows and scripts/web: sourced, not run. Both
# build a static Qt from Debian's own qt6-base source of the host's version.

log() { printf '== %s\n' "$*"; }

# Installs the Debian packages given that are not installed yet.
apt_install() {
    local missing=() p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    ((${#missing[@]})) || return 0
    log "Installing: ${missing[*]}"
    apt-get -o DPkg::Lock::Timeout=900 update -qq
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -qq \
        --no-install-recommends "${missing[@]}" >/dev/null
}

# Unpacks Debian's source of qt6-base version $1 into the folder $2, once
# (kept between runs), and sets qt_src to the unpacked tree.
qt_source() {
    local version=$1 work=$2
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
        apt-get -o DPkg::Lock::Timeout=900 update -qq
    fi
    if [[ ! -f $work/source-ready ]]; then
        rm -rf "$work"
        mkdir -p "$work"
        (cd "$work" && apt-get source -qq "qt6-base=$version" >/dev/null 2>&1) \
            || (cd "$work" && apt-get source "qt6-base=$version")
        touch "$work/source-ready"
    fi
    qt_src=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'qt6-base-*' | head -n1)
    [[ -d $qt_src ]] || { echo "No qt6-base source in $work" >&2; exit 1; }
}
