-- Rights of the agency's desks on its database: read and write the data, never change the schema.
-- Run by the database's owner (who created the schema with brezo-db create):
--   psql -v rol=mesas -v base=brezo -d brezo -f mesas.sql
-- `rol` is a role that each desk's login is a member of (CREATE ROLE ana LOGIN IN ROLE mesas).
-- The schema's objects stay the owner's: a desk cannot create, alter, drop or empty them, nor change
-- the schema's identity. The queues' lengths are kept by triggers that run with the desk's rights, so
-- it may update recuentos.
REVOKE ALL ON DATABASE :"base" FROM PUBLIC;
GRANT CONNECT, TEMPORARY ON DATABASE :"base" TO :"rol";
REVOKE CREATE ON SCHEMA public FROM PUBLIC;
GRANT USAGE ON SCHEMA public TO :"rol";
GRANT SELECT, INSERT, UPDATE, DELETE ON "clientes", "propiedades", "contratos" TO :"rol";
GRANT SELECT, UPDATE ON "recuentos" TO :"rol";
GRANT SELECT ON "esquema", "ClientesPendientes", "ContratosPendientes", "PropiedadesPendientesServicio",
    "PropiedadesPendientesTasacion", "ConsultaContratosModificados" TO :"rol";
