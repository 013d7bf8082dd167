# Runs zsh's completion system on command lines and prints, for each, the
# line and then the words it would complete it to, as they would replace
# the word being completed:
#   zsh -f completion_zsh.zsh FPATH_DIR LINE...
# An interactive zsh on a pseudo-terminal loads the completions from
# FPATH_DIR through compinit; each line is typed, completed with
# complete-word, and what compadd is given is written to a file.
zmodload zsh/zpty || exit 1
dir=$1
shift
out=$(mktemp "${TMPDIR:-/tmp}/plovik-zsh-XXXXXX") || exit 1
trap 'rm -f -- $out' EXIT
zpty shell 'ZDOTDIR=/nonexistent zsh -f -i'
zpty -w shell "fpath=(${(q)dir} \$fpath); autoload -Uz compinit; compinit -u -D"
# what each compadd would add, with the part of the word that compset moved
# out of the way in front
zpty -w shell 'compadd() { local -a got; builtin compadd -O got "$@"; print -rl -- ${IPREFIX}${^got} >>'${(q)out}'; builtin compadd "$@"; }'
zpty -w shell 'captured() { zle complete-word; print -r -- @@end@@ >>'${(q)out}'; }; zle -N captured; bindkey "^X" captured'
for line in "$@"; do
  : >$out
  zpty -w -n shell "$line"$'\C-x'
  for i in {1..500}; do
    grep -q '^@@end@@$' $out && break
    sleep 0.02
  done
  print -r -- "== $line"
  grep -v '^@@end@@$' $out
  zpty -w -n shell $'\C-u'
done
zpty -d shell
