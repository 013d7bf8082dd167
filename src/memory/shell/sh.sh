# shellcheck shell=sh
# plovik for any POSIX shell: the function runs the binary and then lets
# PLOVIK follow the memory, whatever the run's status.
#
# An alias of the name would turn the definition into a syntax error (the
# alias is expanded in it): the alias is set aside while the function is
# defined and then put back as the shell printed it, so that the user's
# alias stays, and reaches the function.
_plovik_alias=$(alias plovik 2>/dev/null) && unalias plovik
plovik() {
    # shellcheck disable=SC2015 # either way _plovik_sync runs once, given the status
    @PLOVIK@ "$@" && _plovik_sync || _plovik_sync
}
case ${_plovik_alias-} in
'') ;;
alias\ *) eval "$_plovik_alias" ;;
*) eval "alias $_plovik_alias" ;;
esac
unset _plovik_alias
