/* SPDX-License-Identifier: GPL-3.0-or-later */
#pragma once
/* The credentials a connection offers, made in C: Samba's credentials header declares enumerations
   without their values, which C allows and C++ does not, so no C++ file includes it. */

#ifdef __cplusplus
extern "C" {
#endif

struct cli_credentials;
struct loadparm_context;

/* A name, domain and password, offered over NTLM. An empty domain is the server's own accounts.
   Allocated under mem_ctx; NULL when out of memory. */
struct cli_credentials* zsm_logon_credentials(void* mem_ctx, struct loadparm_context* lp_ctx, const char* domain,
                                              const char* user, const char* password);

/* The user's Kerberos ticket (the default credentials cache, KRB5CCNAME), offered over Kerberos only.
   NULL when there is no ticket to offer: nothing is sent then. */
struct cli_credentials* zsm_ticket_credentials(void* mem_ctx, struct loadparm_context* lp_ctx);

#ifdef __cplusplus
}
#endif
