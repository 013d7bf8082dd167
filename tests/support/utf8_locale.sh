# shellcheck shell=bash
# For the scripts that run tmux, which takes its panes' bytes as characters
# and their widths only in a UTF-8 locale: source this file, then
#   utf8_locale   prints the name of a UTF-8 locale this machine has
#                 (C.UTF-8 where it is there), or fails where it has none
# A name is taken only once the locale is seen to work, whatever the
# locale the test itself was started in (none, on a distribution's builder).
utf8_locale() {
  local name
  for name in C.UTF-8 C.utf8 $(locale -a 2>/dev/null | grep -i '\.utf-\{0,1\}8$'); do
    if [ "$(LC_ALL=$name locale charmap 2>/dev/null)" = UTF-8 ]; then
      echo "$name"
      return 0
    fi
  done
  return 1
}
