# Sourced: copy_sources SOURCE_DIR TREE copies the sources as they are into TREE (made afresh),
# without any build or routines of one's own, and leaves an empty candidates/extra/ for the
# caller to fill.
copy_sources() {
  local source_dir=$1 tree=$2
  rm -rf "$tree"
  mkdir -p "$tree"
  # Git's file list only where the sources are a work tree's top: a copy under an ignored folder
  # (.ci/new-routine-check.sh's, under build/) lies inside one and would list nothing.
  if [ "$(git -C "$source_dir" rev-parse --show-toplevel 2>/dev/null)" = "$(cd "$source_dir" && pwd -P)" ]; then
    (cd "$source_dir" && git ls-files -z --cached --others --exclude-standard |
      grep -zv '^candidates/extra/' | tar --null -T - -cf - 2>/dev/null) | tar -xf - -C "$tree"
  else
    tar -C "$source_dir" --exclude=./build --exclude=./.git --exclude='./candidates/extra/*' \
      -cf - . | tar -xf - -C "$tree"
  fi
  mkdir -p "$tree/candidates/extra"
}
