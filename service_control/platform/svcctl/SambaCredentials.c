/* SPDX-License-Identifier: GPL-3.0-or-later */
#include "platform/svcctl/SambaCredentials.h"

#include <stdbool.h>
#include <stdint.h>

#include <talloc.h>
#include <credentials.h>

/* Builds an NTLM-only credential set under mem_ctx. If any setter fails, the object is freed, so
   the caller gets either a complete set or NULL. */
struct cli_credentials* zsm_logon_credentials(void* mem_ctx, struct loadparm_context* lp_ctx, const char* domain,
                                              const char* user, const char* password) {
  struct cli_credentials* credentials = cli_credentials_init(mem_ctx);
  if (credentials == NULL) return NULL;
  /* The configuration is applied before the explicit values below, which are all set at
     CRED_SPECIFIED. */
  cli_credentials_set_conf(credentials, lp_ctx);
  /* A password never goes to a Kerberos server that this machine's configuration happens to name:
     it goes to the Windows machine, in NTLM's challenge and response. */
  if (!cli_credentials_set_kerberos_state(credentials, CRED_USE_KERBEROS_DISABLED, CRED_SPECIFIED) ||
      !cli_credentials_set_domain(credentials, domain, CRED_SPECIFIED) ||
      !cli_credentials_set_username(credentials, user, CRED_SPECIFIED) ||
      !cli_credentials_set_password(credentials, password, CRED_SPECIFIED)) {
    /* Frees the credentials object itself, so no half-filled set is left under mem_ctx. */
    talloc_free(credentials);
    return NULL;
  }
  return credentials;
}

/* Kerberos is required here, so these credentials can never fall back to a password; a cache that
   cannot be loaded gives NULL. */
struct cli_credentials* zsm_ticket_credentials(void* mem_ctx, struct loadparm_context* lp_ctx) {
  struct cli_credentials* credentials = cli_credentials_init(mem_ctx);
  if (credentials == NULL) return NULL;
  cli_credentials_set_conf(credentials, lp_ctx);
  const char* error = NULL;
  if (!cli_credentials_set_kerberos_state(credentials, CRED_USE_KERBEROS_REQUIRED, CRED_SPECIFIED) ||
      cli_credentials_set_ccache(credentials, lp_ctx, NULL, CRED_SPECIFIED, &error) != 0) {
    talloc_free(credentials);
    return NULL;
  }
  return credentials;
}
