#!/bin/bash
# Real mail servers for the tests, on loopback: Dovecot (POP3, POP3 over TLS, APOP) and a Postfix
# instance of our own (SMTP with STARTTLS, submission with required TLS, implicit TLS, SASL through
# Dovecot, DSN, refused recipients, greetings refused for a name that is no FQDN or for any name,
# virtual mailboxes in the tree Dovecot serves).
#   mailservers.sh start DIR   (as root; DIR short, e.g. from mktemp -d /tmp/qms.XXXXXX)
#   mailservers.sh stop DIR
# start writes DIR/servers.env: the ports picked, the test CA and the users (alice, bob, and
# box01..box40 with the password boxpw). When 127.0.0.1:465 is free, Postfix takes it as well,
# for TLS from the first byte on the port the clients know it by (QL_SMTPS_465=1).
set -euo pipefail
cmd=$1; T=$2
here=$(cd "$(dirname "$0")" && pwd)

wait_port() { for _ in $(seq 1 200); do (exec 3<>/dev/tcp/127.0.0.1/$1) 2>/dev/null && return 0; sleep 0.05; done; echo "port $1 not up" >&2; return 1; }

if [ "$cmd" = stop ]; then
  postfix -c "$T/postfix/conf" stop >/dev/null 2>&1 || true
  [ -f "$T/dovecot/run/master.pid" ] && kill -TERM "$(cat "$T/dovecot/run/master.pid")" 2>/dev/null || true
  for pid in rogue misbehaving; do
    [ -f "$T/$pid.pid" ] && kill "$(cat "$T/$pid.pid")" 2>/dev/null || true
  done
  exit 0
fi

# Twelve free ports in a row, picked now: several runs may share the machine.
free_base() {
  local used base p ok
  used=$(ss -Htan | awk '{print $4}' | sed 's/.*://' | sort -u)
  for base in $(shuf -i 20000-60000 -n 50); do
    ok=1
    for p in $(seq "$base" $((base + 11))); do grep -qx "$p" <<<"$used" && { ok=0; break; }; done
    ((ok)) && { echo "$base"; return; }
  done
  echo "no free ports" >&2; return 1
}
base=$(free_base)
POP3=$base POP3S=$((base + 1)) SMTP=$((base + 2)) SUBMISSION=$((base + 3)) SMTPS=$((base + 4)) ROGUE=$((base + 5))
MISBEHAVING=$((base + 7))  # base + 6 stays closed
ROGUE_SMTP=$((base + 8)) NOTLS_SMTP=$((base + 9))
STRICT_HELO_SMTP=$((base + 10)) NO_HELO_SMTP=$((base + 11))
SMTPS_465=0
ss -Htln | awk '{print $4}' | grep -qE '(^|[^0-9])(127\.0\.0\.1|0\.0\.0\.0|\*|\[::\]):465$' || SMTPS_465=1

chmod 755 "$T"   # Postfix and the mail user must traverse it
mkdir -p "$T"/pki "$T"/dovecot/run "$T"/dovecot/state "$T"/mail "$T"/postfix/conf "$T"/postfix/queue "$T"/postfix/data

# Test CA and a server certificate for the name "localhost" only: connecting by address is a
# wrong host name. A second CA nobody trusts signs the certificate of the rogue TLS server.
cd "$T/pki"
make_ca() {
  openssl req -x509 -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.crt" -days 3650 -subj "/CN=$2" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
}
make_server() {  # name ca
  openssl req -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.csr" -subj "/CN=localhost" 2>/dev/null
  printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\nsubjectAltName=DNS:localhost\n' > "$1.ext"
  openssl x509 -req -in "$1.csr" -CA "$2.crt" -CAkey "$2.key" -CAcreateserial -out "$1.crt" -days 825 -extfile "$1.ext" 2>/dev/null
}
make_ca ca "Quillo Test CA"
make_ca rogue-ca "Rogue Test CA"
make_server server ca
make_server rogue rogue-ca

# --- Dovecot ---
printf 'alice:{PLAIN}alicepw::::::\nbob:{PLAIN}bobpw::::::\n' > "$T/dovecot/users"
# one mailbox per receive test, so that tests running side by side never share one
boxes=$(seq -f 'box%02g' 1 40)
for b in $boxes; do printf '%s:{PLAIN}boxpw::::::\n' "$b" >> "$T/dovecot/users"; done
cat > "$T/dovecot/dovecot.conf" <<CONF
base_dir = $T/dovecot/run
state_dir = $T/dovecot/state
log_path = $T/dovecot/dovecot.log
protocols = pop3
listen = 127.0.0.1
ssl = yes
ssl_cert = <$T/pki/server.crt
ssl_key = <$T/pki/server.key
disable_plaintext_auth = no
auth_mechanisms = plain login apop
auth_failure_delay = 0
mail_location = maildir:$T/mail/%u
first_valid_uid = 1000
passdb {
  driver = passwd-file
  args = scheme=PLAIN username_format=%u $T/dovecot/users
}
userdb {
  driver = passwd-file
  args = username_format=%u $T/dovecot/users
  default_fields = uid=11000 gid=11000 home=$T/mail/%u
}
service pop3-login {
  inet_listener pop3 {
    address = 127.0.0.1
    port = $POP3
  }
  inet_listener pop3s {
    address = 127.0.0.1
    port = $POP3S
    ssl = yes
  }
}
service auth {
  unix_listener auth-smtp {
    mode = 0666
  }
}
protocol pop3 {
  pop3_uidl_format = %g
}
CONF

# --- Postfix ---
P=$T/postfix
cat > "$P/conf/main.cf" <<CONF
compatibility_level = 3.6
queue_directory = $P/queue
data_directory = $P/data
mail_owner = postfix
setgid_group = postdrop
maillog_file = $P/maillog
maillog_file_prefixes = $P
myhostname = mail.example.test
mydomain = example.test
myorigin = example.test
mydestination =
inet_interfaces = 127.0.0.1
inet_protocols = ipv4
mynetworks = 127.0.0.0/8
alias_maps =
alias_database =
smtpd_banner = \$myhostname ESMTP test
virtual_mailbox_domains = example.test, example.org
virtual_mailbox_base = $T/mail
virtual_mailbox_maps = texthash:$P/conf/vmailbox
virtual_uid_maps = static:11000
virtual_gid_maps = static:11000
virtual_minimum_uid = 1000
default_transport = error:outbound delivery disabled in tests
relay_transport = error:outbound delivery disabled in tests
smtpd_tls_cert_file = $T/pki/server.crt
smtpd_tls_key_file = $T/pki/server.key
smtpd_tls_security_level = may
smtpd_tls_auth_only = no
smtpd_sasl_auth_enable = yes
smtpd_sasl_type = dovecot
smtpd_sasl_path = $T/dovecot/run/auth-smtp
smtpd_sasl_security_options = noanonymous
broken_sasl_auth_clients = yes
smtpd_recipient_restrictions = check_recipient_access texthash:$P/conf/rcpt_access, permit_sasl_authenticated, permit_mynetworks, reject_unauth_destination
smtpd_relay_restrictions =
smtpd_error_sleep_time = 0
CONF
printf 'alice@example.test alice/\nbob@example.test bob/\ncarol@example.org carol/\nblocked@example.test blocked/\nbusy@example.test busy/\n' > "$P/conf/vmailbox"
printf 'blocked@example.test REJECT 5.7.1 recipient blocked by test policy\nbusy@example.test 451 4.2.1 mailbox busy, try later\n' > "$P/conf/rcpt_access"
cat > "$P/conf/master.cf" <<CONF
127.0.0.1:$SMTP inet n - n - - smtpd
127.0.0.1:$SUBMISSION inet n - n - - smtpd
  -o smtpd_tls_security_level=encrypt
  -o smtpd_recipient_restrictions=check_recipient_access,texthash:\${config_directory}/rcpt_access,permit_sasl_authenticated,reject
127.0.0.1:$SMTPS inet n - n - - smtpd
  -o smtpd_tls_wrappermode=yes
  -o smtpd_recipient_restrictions=check_recipient_access,texthash:\${config_directory}/rcpt_access,permit_sasl_authenticated,reject
127.0.0.1:$ROGUE_SMTP inet n - n - - smtpd
  -o smtpd_tls_cert_file=$T/pki/rogue.crt
  -o smtpd_tls_key_file=$T/pki/rogue.key
127.0.0.1:$NOTLS_SMTP inet n - n - - smtpd
  -o smtpd_tls_security_level=none
127.0.0.1:$STRICT_HELO_SMTP inet n - n - - smtpd
  -o smtpd_delay_reject=no
  -o smtpd_helo_required=yes
  -o smtpd_helo_restrictions=reject_invalid_helo_hostname,reject_non_fqdn_helo_hostname
127.0.0.1:$NO_HELO_SMTP inet n - n - - smtpd
  -o smtpd_delay_reject=no
  -o smtpd_helo_restrictions=reject
CONF
if ((SMTPS_465)); then
  cat >> "$P/conf/master.cf" <<CONF
127.0.0.1:465 inet n - n - - smtpd
  -o smtpd_tls_wrappermode=yes
  -o smtpd_recipient_restrictions=check_recipient_access,texthash:\${config_directory}/rcpt_access,permit_sasl_authenticated,reject
CONF
fi
cat >> "$P/conf/master.cf" <<'CONF'
pickup unix n - n 60 1 pickup
cleanup unix n - n - 0 cleanup
qmgr unix n - n 300 1 qmgr
tlsmgr unix - - n 1000? 1 tlsmgr
rewrite unix - - n - - trivial-rewrite
bounce unix - - n - 0 bounce
defer unix - - n - 0 bounce
trace unix - - n - 0 bounce
verify unix - - n - 1 verify
flush unix n - n 1000? 0 flush
proxymap unix - - n - - proxymap
smtp unix - - n - - smtp
showq unix n - n - - showq
error unix - - n - - error
retry unix - - n - - error
discard unix - - n - - discard
virtual unix - n n - - virtual
anvil unix - - n - 1 anvil
scache unix - - n - 1 scache
postlog unix-dgram n - n - 1 postlogd
CONF

for u in alice bob carol blocked busy $boxes; do mkdir -p "$T/mail/$u"/{cur,new,tmp}; done
chown -R 11000:11000 "$T/mail"; chown postfix "$P/data"

dovecot -c "$T/dovecot/dovecot.conf"
postfix -c "$P/conf" start >/dev/null 2>&1
# a TLS server whose certificate no trusted CA signed (Postfix has one for STARTTLS as well)
openssl s_server -quiet -accept "127.0.0.1:$ROGUE" -cert "$T/pki/rogue.crt" -key "$T/pki/rogue.key" \
  </dev/null >/dev/null 2>&1 &
echo $! > "$T/rogue.pid"
python3 "$here/misbehaving_pop3.py" "$MISBEHAVING" </dev/null >/dev/null 2>&1 &
echo $! > "$T/misbehaving.pid"
for p in $POP3 $POP3S $SMTP $SUBMISSION $SMTPS $ROGUE $MISBEHAVING $ROGUE_SMTP $NOTLS_SMTP $STRICT_HELO_SMTP $NO_HELO_SMTP; do wait_port "$p"; done
((SMTPS_465)) && wait_port 465

cat > "$T/servers.env" <<ENV
QL_MAIL_DIR=$T/mail
QL_CA=$T/pki/ca.crt
QL_POP3_PORT=$POP3
QL_POP3S_PORT=$POP3S
QL_SMTP_PORT=$SMTP
QL_SUBMISSION_PORT=$SUBMISSION
QL_SMTPS_PORT=$SMTPS
QL_ROGUE_TLS_PORT=$ROGUE
QL_CLOSED_PORT=$((base + 6))
QL_MISBEHAVING_PORT=$MISBEHAVING
QL_ROGUE_SMTP_PORT=$ROGUE_SMTP
QL_NOTLS_SMTP_PORT=$NOTLS_SMTP
QL_STRICT_HELO_SMTP_PORT=$STRICT_HELO_SMTP
QL_NO_HELO_SMTP_PORT=$NO_HELO_SMTP
QL_SMTPS_465=$SMTPS_465
ENV
echo "mail servers up: POP3 $POP3, POP3S $POP3S, SMTP $SMTP, submission $SUBMISSION, SMTPS $SMTPS"
