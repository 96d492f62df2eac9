-- Rights of the agency's desks on its database: read and write the data, never change the schema.
-- Run by the database's owner (who created the schema with brezo-db create):
--   psql -v rol=mesas -v base=brezo -d brezo -f mesas.sql
-- `rol` is a role that each desk's login is a member of (CREATE ROLE ana LOGIN IN ROLE mesas).
-- The schema's objects stay the owner's: a desk cannot create, alter, drop or empty them, nor change
-- the schema's identity. The queues' lengths in recuentos are kept by the triggers, which run as the
-- schema's owner: a desk only reads them. No temporary tables either (nothing of a desk's own in the
-- database). The counters' sequences may be read, not drawn or set, so that `brezo-db check` sees
-- their last values as the owner does. The access codes' hashes (claves) are neither read nor written:
-- the server checks a typed code for a desk (clave_correcta, which any role may call).
REVOKE ALL ON DATABASE :"base" FROM PUBLIC;
REVOKE TEMPORARY ON DATABASE :"base" FROM :"rol";
GRANT CONNECT ON DATABASE :"base" TO :"rol";
REVOKE CREATE ON SCHEMA public FROM PUBLIC;
GRANT USAGE ON SCHEMA public TO :"rol";
GRANT SELECT, INSERT, UPDATE, DELETE ON "clientes", "propiedades", "contratos" TO :"rol";
REVOKE INSERT, UPDATE, DELETE, TRUNCATE ON "recuentos" FROM :"rol";
GRANT SELECT ON "recuentos" TO :"rol";
REVOKE ALL ON "claves" FROM PUBLIC, :"rol";
GRANT SELECT ON ALL SEQUENCES IN SCHEMA public TO :"rol";
GRANT SELECT ON "esquema", "ClientesPendientes", "ContratosPendientes", "PropiedadesPendientesServicio",
    "PropiedadesPendientesTasacion", "ConsultaContratosModificados" TO :"rol";
