-- Version 2 to 3 on a server: the counting functions run as the schema's owner with temporary tables
-- last in their search_path, and only the owner calls them; the access codes' table. Run by the schema's
-- owner, inside the upgrade's transaction.
ALTER FUNCTION recontar_colas() SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp;
ALTER FUNCTION colas_vaciadas() SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp;
ALTER FUNCTION clientes_reglas() SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp;
ALTER FUNCTION propiedades_reglas() SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp;
ALTER FUNCTION contratos_reglas() SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp;
REVOKE EXECUTE ON FUNCTION recontar_colas(), colas_vaciadas(), clientes_reglas(), propiedades_reglas(),
    contratos_reglas() FROM PUBLIC;

-- The access codes' slow hashes, one per level: read by every desk, written only by the schema's owner.
CREATE TABLE "claves" (
    "nivel" varchar(20) PRIMARY KEY CHECK ("nivel" IN ('directivo', 'administrador')),
    "hash"  text NOT NULL
);
COMMENT ON TABLE "claves" IS 'Hashes lentos de las claves de acceso: los lee cada mesa, solo los escribe el dueño del esquema.';

-- The desks' roles, known as those that may read "esquema" (mesas.sql grants it), get what this
-- version's mesas.sql gives: no more writing of recuentos nor temporary tables; the access codes and
-- the counters' last values to read. Revoking TEMPORARY needs the database's owner; for anyone else
-- the server only warns, and mesas.sql run again by the database's owner does it.
DO $$
DECLARE
    desk text;
BEGIN
    FOR desk IN SELECT DISTINCT a.grantee::regrole::text FROM pg_class c, aclexplode(c.relacl) a
                WHERE c.oid = '"esquema"'::regclass AND a.privilege_type = 'SELECT' AND a.grantee <> 0
                  AND a.grantee <> c.relowner
    LOOP
        EXECUTE format('REVOKE INSERT, UPDATE, DELETE, TRUNCATE ON "recuentos" FROM %s', desk);
        EXECUTE format('GRANT SELECT ON "claves" TO %s', desk);
        EXECUTE format('GRANT SELECT ON ALL SEQUENCES IN SCHEMA public TO %s', desk);
        EXECUTE format('REVOKE TEMPORARY ON DATABASE %I FROM %s', current_database(), desk);
    END LOOP;
END $$;

UPDATE "esquema" SET "version" = 3;
