-- Version 4 to 5 on a server: the desks no longer read the access codes' hashes, which the server checks
-- for them; and a desk may not choose a counter's number. Run by the schema's owner, inside the
-- upgrade's transaction (pgcrypto is a trusted extension: the database's CREATE right is enough).
-- The access codes are checked by the server for the desks, which never read their hashes (with them
-- a desk could test codes offline, a short one in seconds): bcrypt through pgcrypto's crypt(), kept in
-- a schema of its own, out of public. Only the schema's owner writes and reads "claves".
CREATE SCHEMA IF NOT EXISTS cifrado;
CREATE EXTENSION IF NOT EXISTS pgcrypto SCHEMA cifrado;

-- Whether a level has a code.
CREATE FUNCTION clave_puesta(nivel text) RETURNS boolean LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = pg_catalog, public, pg_temp AS $$
    SELECT EXISTS (SELECT 1 FROM "claves" WHERE "claves"."nivel" = clave_puesta.nivel)
$$;

-- Whether `clave` is the level's code; none when the level has none, or when its hash is of a kind the
-- server does not check (one written before version 5, which only the owner may read).
CREATE FUNCTION clave_correcta(nivel text, clave text) RETURNS boolean LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = pg_catalog, public, pg_temp AS $$
    SELECT CASE WHEN "hash" LIKE '$2_$%' THEN cifrado.crypt(clave, "hash") = "hash" END
    FROM "claves" WHERE "claves"."nivel" = clave_correcta.nivel
$$;

-- Nobody but the owner reads the hashes any more (version 3 let the desks read them). Codes set before
-- keep their hashes, which only the owner can check: set them again (brezo98-admin set-code with the
-- owner's connection) so that the desks can log in.
DO $$
DECLARE
    reader text;
BEGIN
    FOR reader IN SELECT DISTINCT CASE WHEN a.grantee = 0 THEN 'PUBLIC' ELSE a.grantee::regrole::text END
                  FROM pg_class c, aclexplode(c.relacl) a
                  WHERE c.oid = '"claves"'::regclass AND a.grantee <> c.relowner
    LOOP
        EXECUTE format('REVOKE ALL ON "claves" FROM %s', reader);
    END LOOP;
END $$;
COMMENT ON TABLE "claves" IS 'Hashes lentos de las claves de acceso: solo los lee y escribe el dueño del esquema; las mesas las comprueban con clave_correcta.';

-- A desk may not choose a counter's number. INSERT ... OVERRIDING SYSTEM VALUE passes the column's own
-- refusal; a number chosen beyond the counter would make the next store fail on a duplicate key. Each
-- new row must carry the number its counter has just given this session (currval); anything else is
-- refused with the column's own code. The owner's loads, which keep each row's number, run with these
-- triggers off.
CREATE FUNCTION contador_propio() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = pg_catalog, public, pg_temp AS $$
DECLARE
    given bigint := (to_jsonb(NEW) ->> TG_ARGV[0])::bigint;
    drawn bigint;
BEGIN
    BEGIN
        drawn := currval(pg_get_serial_sequence(format('%I.%I', TG_TABLE_SCHEMA, TG_TABLE_NAME), TG_ARGV[0]));
    EXCEPTION WHEN object_not_in_prerequisite_state THEN
        drawn := NULL; -- the counter gave this session no number yet
    END;
    IF given IS DISTINCT FROM drawn THEN
        RAISE EXCEPTION USING ERRCODE = 'generated_always', TABLE = TG_TABLE_NAME, COLUMN = TG_ARGV[0],
            MESSAGE = TG_ARGV[0] || ' es un contador: lo asigna la base de datos';
    END IF;
    RETURN NEW;
END $$;
REVOKE EXECUTE ON FUNCTION contador_propio() FROM PUBLIC;

CREATE TRIGGER clientes_alta_contador BEFORE INSERT ON "clientes" FOR EACH ROW
    EXECUTE FUNCTION contador_propio('NumeroCliente');
CREATE TRIGGER propiedades_alta_contador BEFORE INSERT ON "propiedades" FOR EACH ROW
    EXECUTE FUNCTION contador_propio('NumeroPropiedad');
CREATE TRIGGER contratos_alta_contador BEFORE INSERT ON "contratos" FOR EACH ROW
    EXECUTE FUNCTION contador_propio('NumeroContrato');

UPDATE "esquema" SET "version" = 5;
