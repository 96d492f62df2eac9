-- Agency database on a PostgreSQL 15 server, version 2, the oldest kept: the tables, queues and rules of
-- v2.sql in the server's own terms. Every new database starts from it and takes every later step after
-- it (v3_pg.sql ...), all in one transaction, as an old one is upgraded.
--
-- Every name is quoted in its exact case, so results carry "NumeroCliente" (not numerocliente) and
-- SQL the engine writes from a record source's parts runs on the file and on the server alike.
--
-- Kinds of column, told by the declared type (the engine reads them back with format_type):
--   varchar(n)  text of at most n characters
--   numeric     a number, whole or with decimals; 'abc', '' and the non-numbers NaN and ±Infinity are
--               refused
--   bigint GENERATED ALWAYS AS IDENTITY
--               the counter: given by the database on store, never reused, never changed
--   boolean     yes/no, never without a value
--   date        a calendar day of years 1 to 9999, the days the file's 'YYYY-MM-DD' can hold
--
-- Links are foreign keys. A client that still has properties or contracts cannot be deleted; its
-- delete trigger says which, with the file's text, before the key's own check would.
--
-- The functions keep the search_path they were created under, so a session with another one still
-- finds these tables.

-- The schema's identity and version, which the file keeps in PRAGMA application_id and user_version.
-- The build checks them against v2.sql's; each step sets its own version. One row only.
CREATE TABLE "esquema" (
    "aplicacion" bigint NOT NULL,
    "version"    integer NOT NULL
);
CREATE UNIQUE INDEX esquema_una_fila ON "esquema" ((true));
INSERT INTO "esquema" ("aplicacion", "version") VALUES (1112688952, 2);

CREATE TABLE "clientes" (
    "NumeroCliente"    bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY CHECK ("NumeroCliente" > 0),
    "ContratoAsociado" numeric CHECK ("ContratoAsociado" NOT IN ('NaN', 'Infinity', '-Infinity')),
    "TipoCliente"      varchar(10),
    "ClienteAceptado"  boolean NOT NULL DEFAULT false,
    "Nombre"           varchar(20),
    "PrimerApellido"   varchar(20),
    "SegundoApellido"  varchar(20),
    "NIF"              varchar(9),
    "Edad"             numeric CHECK ("Edad" NOT IN ('NaN', 'Infinity', '-Infinity')),
    "Telefono"         varchar(9),
    "CodigoPostal"     varchar(5),
    "Calle"            varchar(20),
    "Numero"           varchar(5),
    "Localidad"        varchar(20),
    "Provincia"        varchar(20),
    "Pais"             varchar(20)
);

CREATE TABLE "propiedades" (
    "NumeroCliente"    bigint NOT NULL,
    "NumeroPropiedad"  bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY CHECK ("NumeroPropiedad" > 0),
    "TipoPropiedad"    varchar(50),
    "Tasacion"         numeric CHECK ("Tasacion" NOT IN ('NaN', 'Infinity', '-Infinity')),
    "Servicio"         varchar(50),
    "Telefono"         varchar(9),
    "CodigoPostal"     varchar(5),
    "Calle"            varchar(20),
    "Numero"           varchar(5),
    "Localidad"        varchar(20),
    "Provincia"        varchar(20),
    "Pais"             varchar(20),
    CONSTRAINT propiedades_cliente FOREIGN KEY ("NumeroCliente") REFERENCES "clientes" ("NumeroCliente")
        ON UPDATE RESTRICT ON DELETE RESTRICT
);

CREATE TABLE "contratos" (
    "NumeroCliente"      bigint NOT NULL,
    "NumeroContrato"     bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY CHECK ("NumeroContrato" > 0),
    "TipoContrato"       varchar(50),
    "ContratoActivo"     boolean NOT NULL DEFAULT false,
    "ContratoCumplido"   boolean NOT NULL DEFAULT false,
    "FechaAlta"          date CHECK ("FechaAlta" BETWEEN '0001-01-01' AND '9999-12-31'),
    "FechaCumplimiento"  date CHECK ("FechaCumplimiento" BETWEEN '0001-01-01' AND '9999-12-31'),
    "ContratoModificado" boolean NOT NULL DEFAULT false,
    CONSTRAINT contratos_cliente FOREIGN KEY ("NumeroCliente") REFERENCES "clientes" ("NumeroCliente")
        ON UPDATE RESTRICT ON DELETE RESTRICT
);

-- Rows of each queue, kept exact by the triggers below so that a screen learns its length without
-- counting a million-row queue. `brezo-db check` compares them with count(*) of each view.
CREATE TABLE "recuentos" (
    "vista" varchar(40) PRIMARY KEY,
    "filas" bigint NOT NULL
);
INSERT INTO "recuentos" ("vista", "filas") VALUES ('ClientesPendientes', 0), ('ContratosPendientes', 0),
    ('PropiedadesPendientesServicio', 0), ('PropiedadesPendientesTasacion', 0), ('ConsultaContratosModificados', 0);

-- The queue lengths counted again from the views: after a load with the triggers off, or a TRUNCATE.
-- Exact only while nobody else writes.
CREATE FUNCTION recontar_colas() RETURNS void LANGUAGE plpgsql SET search_path FROM CURRENT AS $$
DECLARE
    queue text;
    total bigint;
BEGIN
    FOR queue IN SELECT "vista" FROM "recuentos" ORDER BY "vista" LOOP
        EXECUTE format('SELECT count(*) FROM %I', queue) INTO total;
        UPDATE "recuentos" SET "filas" = total WHERE "vista" = queue;
    END LOOP;
END $$;

CREATE FUNCTION colas_vaciadas() RETURNS trigger LANGUAGE plpgsql SET search_path FROM CURRENT AS $$
BEGIN
    PERFORM recontar_colas();
    RETURN NULL;
END $$;

-- Each row trigger applies its row's change to the queues whose WHERE it touches: a client is pending
-- while not accepted; an accepted client waits for a contract while it has none; a property waits
-- while Servicio holds text, or while Tasacion has no value; a contract is listed while marked
-- modified. They run BEFORE each row: the server fires AFTER row triggers only once the whole
-- statement is done, when a multi-row statement's earlier rows can no longer be told apart, while
-- a BEFORE trigger sees exactly the rows the statement has already written. Every writer takes its
-- locks in one order, clients' rows first and then counter rows by name, so that two statements do
-- not deadlock on them.
--
-- Counters: the server refuses a given value (428C9) and SET ... = DEFAULT would draw a new one, so a
-- change is refused here with the same code.

CREATE FUNCTION clientes_reglas() RETURNS trigger LANGUAGE plpgsql SET search_path FROM CURRENT AS $$
DECLARE
    pending integer;
BEGIN
    IF TG_OP = 'INSERT' THEN
        -- A new client has no contracts yet (the links see to it).
        UPDATE "recuentos" SET "filas" = "filas" + 1
        WHERE "vista" = CASE WHEN NEW."ClienteAceptado" THEN 'ContratosPendientes' ELSE 'ClientesPendientes' END;
        RETURN NEW;
    ELSIF TG_OP = 'UPDATE' THEN
        IF NEW."NumeroCliente" <> OLD."NumeroCliente" THEN
            RAISE EXCEPTION USING ERRCODE = 'generated_always', TABLE = 'clientes', COLUMN = 'NumeroCliente',
                MESSAGE = 'NumeroCliente es un contador y no se puede cambiar';
        END IF;
        -- The trigger's WHEN lets only a change of ClienteAceptado through besides. The client's row is
        -- already locked by this update, so no desk adds or removes its contracts meanwhile.
        pending := CASE WHEN NEW."ClienteAceptado" THEN -1 ELSE 1 END;
        UPDATE "recuentos" SET "filas" = "filas" + pending WHERE "vista" = 'ClientesPendientes';
        IF NOT EXISTS (SELECT 1 FROM "contratos" WHERE "NumeroCliente" = NEW."NumeroCliente") THEN
            UPDATE "recuentos" SET "filas" = "filas" - pending WHERE "vista" = 'ContratosPendientes';
        END IF;
        RETURN NEW;
    END IF;
    IF EXISTS (SELECT 1 FROM "propiedades" WHERE "NumeroCliente" = OLD."NumeroCliente") THEN
        RAISE EXCEPTION USING ERRCODE = 'foreign_key_violation', TABLE = 'clientes',
            CONSTRAINT = 'propiedades_cliente', MESSAGE = 'El cliente tiene propiedades y no se puede eliminar';
    END IF;
    IF EXISTS (SELECT 1 FROM "contratos" WHERE "NumeroCliente" = OLD."NumeroCliente") THEN
        RAISE EXCEPTION USING ERRCODE = 'foreign_key_violation', TABLE = 'clientes',
            CONSTRAINT = 'contratos_cliente', MESSAGE = 'El cliente tiene contratos y no se puede eliminar';
    END IF;
    UPDATE "recuentos" SET "filas" = "filas" - 1
    WHERE "vista" = CASE WHEN OLD."ClienteAceptado" THEN 'ContratosPendientes' ELSE 'ClientesPendientes' END;
    RETURN OLD;
END $$;

CREATE TRIGGER clientes_alta BEFORE INSERT ON "clientes" FOR EACH ROW EXECUTE FUNCTION clientes_reglas();
CREATE TRIGGER clientes_cambio BEFORE UPDATE OF "NumeroCliente", "ClienteAceptado" ON "clientes" FOR EACH ROW
    WHEN (NEW."NumeroCliente" <> OLD."NumeroCliente" OR NEW."ClienteAceptado" <> OLD."ClienteAceptado")
    EXECUTE FUNCTION clientes_reglas();
CREATE TRIGGER clientes_baja BEFORE DELETE ON "clientes" FOR EACH ROW EXECUTE FUNCTION clientes_reglas();

-- Whether each queue gains (1) or loses (-1) the row: its place after the change less its place before.
CREATE FUNCTION propiedades_reglas() RETURNS trigger LANGUAGE plpgsql SET search_path FROM CURRENT AS $$
DECLARE
    service integer := 0;
    appraisal integer := 0;
BEGIN
    IF TG_OP = 'UPDATE' AND NEW."NumeroPropiedad" <> OLD."NumeroPropiedad" THEN
        RAISE EXCEPTION USING ERRCODE = 'generated_always', TABLE = 'propiedades', COLUMN = 'NumeroPropiedad',
            MESSAGE = 'NumeroPropiedad es un contador y no se puede cambiar';
    END IF;
    IF TG_OP <> 'DELETE' THEN
        service := coalesce(NEW."Servicio" <> '', false)::integer;
        appraisal := (NEW."Tasacion" IS NULL)::integer;
    END IF;
    IF TG_OP <> 'INSERT' THEN
        service := service - coalesce(OLD."Servicio" <> '', false)::integer;
        appraisal := appraisal - (OLD."Tasacion" IS NULL)::integer;
    END IF;
    IF service <> 0 THEN
        UPDATE "recuentos" SET "filas" = "filas" + service WHERE "vista" = 'PropiedadesPendientesServicio';
    END IF;
    IF appraisal <> 0 THEN
        UPDATE "recuentos" SET "filas" = "filas" + appraisal WHERE "vista" = 'PropiedadesPendientesTasacion';
    END IF;
    RETURN CASE WHEN TG_OP = 'DELETE' THEN OLD ELSE NEW END;
END $$;

CREATE TRIGGER propiedades_alta BEFORE INSERT ON "propiedades" FOR EACH ROW
    WHEN (NEW."Servicio" <> '' OR NEW."Tasacion" IS NULL)
    EXECUTE FUNCTION propiedades_reglas();
CREATE TRIGGER propiedades_cambio BEFORE UPDATE OF "NumeroPropiedad", "Servicio", "Tasacion" ON "propiedades"
    FOR EACH ROW
    WHEN (NEW."NumeroPropiedad" <> OLD."NumeroPropiedad"
          OR coalesce(NEW."Servicio" <> '', false) <> coalesce(OLD."Servicio" <> '', false)
          OR (NEW."Tasacion" IS NULL) <> (OLD."Tasacion" IS NULL))
    EXECUTE FUNCTION propiedades_reglas();
CREATE TRIGGER propiedades_baja BEFORE DELETE ON "propiedades" FOR EACH ROW
    WHEN (OLD."Servicio" <> '' OR OLD."Tasacion" IS NULL)
    EXECUTE FUNCTION propiedades_reglas();

-- A client's first contract takes an accepted client out of ContratosPendientes; its last one, moved
-- to another client or deleted, puts it back. Writers are not serialised as the file's are: two desks
-- adding the first contract of one client at once would each find none and both count it. So the
-- clients concerned are locked first (in key order, against deadlocks), and each question about them
-- is asked after the lock, when whatever the other desk did is committed and seen.
CREATE FUNCTION contratos_reglas() RETURNS trigger LANGUAGE plpgsql SET search_path FROM CURRENT AS $$
DECLARE
    modified integer := 0;
    waiting integer := 0;
    leaves bigint;  -- the client that loses this contract
    joins bigint;   -- the client that gains it
BEGIN
    IF TG_OP = 'UPDATE' AND NEW."NumeroContrato" <> OLD."NumeroContrato" THEN
        RAISE EXCEPTION USING ERRCODE = 'generated_always', TABLE = 'contratos', COLUMN = 'NumeroContrato',
            MESSAGE = 'NumeroContrato es un contador y no se puede cambiar';
    END IF;
    IF TG_OP <> 'DELETE' THEN
        modified := NEW."ContratoModificado"::integer;
        joins := NEW."NumeroCliente";
    END IF;
    IF TG_OP <> 'INSERT' THEN
        modified := modified - OLD."ContratoModificado"::integer;
        leaves := OLD."NumeroCliente";
    END IF;
    IF joins = leaves THEN
        joins := NULL;
        leaves := NULL;
    ELSE
        -- Clients before counter rows, as every other writer takes them.
        PERFORM FROM "clientes" WHERE "NumeroCliente" IN (leaves, joins) ORDER BY "NumeroCliente"
        FOR NO KEY UPDATE;
    END IF;
    IF modified <> 0 THEN
        UPDATE "recuentos" SET "filas" = "filas" + modified WHERE "vista" = 'ConsultaContratosModificados';
    END IF;
    -- This row is still the old one here, so neither client's remaining contracts include it.
    IF leaves IS NOT NULL AND (SELECT "ClienteAceptado" FROM "clientes" WHERE "NumeroCliente" = leaves)
       AND NOT EXISTS (SELECT 1 FROM "contratos"
                       WHERE "NumeroCliente" = leaves AND "NumeroContrato" <> OLD."NumeroContrato") THEN
        waiting := 1;
    END IF;
    IF joins IS NOT NULL AND (SELECT "ClienteAceptado" FROM "clientes" WHERE "NumeroCliente" = joins)
       AND NOT EXISTS (SELECT 1 FROM "contratos" WHERE "NumeroCliente" = joins) THEN
        waiting := waiting - 1;
    END IF;
    IF waiting <> 0 THEN
        UPDATE "recuentos" SET "filas" = "filas" + waiting WHERE "vista" = 'ContratosPendientes';
    END IF;
    RETURN CASE WHEN TG_OP = 'DELETE' THEN OLD ELSE NEW END;
END $$;

CREATE TRIGGER contratos_alta BEFORE INSERT ON "contratos" FOR EACH ROW EXECUTE FUNCTION contratos_reglas();
CREATE TRIGGER contratos_cambio BEFORE UPDATE OF "NumeroContrato", "NumeroCliente", "ContratoModificado"
    ON "contratos" FOR EACH ROW
    WHEN (NEW."NumeroContrato" <> OLD."NumeroContrato" OR NEW."NumeroCliente" <> OLD."NumeroCliente"
          OR NEW."ContratoModificado" <> OLD."ContratoModificado")
    EXECUTE FUNCTION contratos_reglas();
CREATE TRIGGER contratos_baja BEFORE DELETE ON "contratos" FOR EACH ROW EXECUTE FUNCTION contratos_reglas();

-- TRUNCATE fires no row trigger.
CREATE TRIGGER clientes_vaciado AFTER TRUNCATE ON "clientes" FOR EACH STATEMENT EXECUTE FUNCTION colas_vaciadas();
CREATE TRIGGER propiedades_vaciado AFTER TRUNCATE ON "propiedades" FOR EACH STATEMENT
    EXECUTE FUNCTION colas_vaciadas();
CREATE TRIGGER contratos_vaciado AFTER TRUNCATE ON "contratos" FOR EACH STATEMENT EXECUTE FUNCTION colas_vaciadas();

-- Indexes: the links, and one partial index per queue so that each view reads only its own
-- entries, already in key order.
CREATE INDEX propiedades_por_cliente ON "propiedades" ("NumeroCliente");
CREATE INDEX contratos_por_cliente ON "contratos" ("NumeroCliente");
CREATE INDEX clientes_pendientes ON "clientes" ("NumeroCliente") WHERE NOT "ClienteAceptado";
CREATE INDEX clientes_aceptados ON "clientes" ("NumeroCliente") WHERE "ClienteAceptado";
CREATE INDEX propiedades_pendientes_servicio ON "propiedades" ("NumeroPropiedad") WHERE "Servicio" <> '';
CREATE INDEX propiedades_pendientes_tasacion ON "propiedades" ("NumeroPropiedad") WHERE "Tasacion" IS NULL;
CREATE INDEX contratos_modificados ON "contratos" ("NumeroCliente", "NumeroContrato") WHERE "ContratoModificado";

-- Queues.
-- A client waits for acceptance while ClienteAceptado is no.
CREATE VIEW "ClientesPendientes" AS
SELECT "NumeroCliente", "ContratoAsociado", "TipoCliente", "ClienteAceptado", "Nombre", "PrimerApellido",
       "SegundoApellido", "NIF", "Edad", "Telefono", "CodigoPostal", "Calle", "Numero", "Localidad", "Provincia",
       "Pais"
FROM "clientes"
WHERE NOT "ClienteAceptado";

-- An accepted client waits for a contract until contratos holds a row for it
-- (acceptance comes first, then the contract).
CREATE VIEW "ContratosPendientes" AS
SELECT "NumeroCliente", "ContratoAsociado", "TipoCliente", "ClienteAceptado", "Nombre", "PrimerApellido",
       "SegundoApellido", "NIF", "Edad", "Telefono", "CodigoPostal", "Calle", "Numero", "Localidad", "Provincia",
       "Pais"
FROM "clientes"
WHERE "ClienteAceptado"
  AND NOT EXISTS (SELECT 1 FROM "contratos" WHERE "contratos"."NumeroCliente" = "clientes"."NumeroCliente");

-- A service request is pending while Servicio holds text (not empty, not no value).
CREATE VIEW "PropiedadesPendientesServicio" AS
SELECT "NumeroCliente", "NumeroPropiedad", "TipoPropiedad", "Tasacion", "Servicio", "Telefono", "CodigoPostal",
       "Calle", "Numero", "Localidad", "Provincia", "Pais"
FROM "propiedades"
WHERE "Servicio" <> '';

-- A property waits for its appraisal while Tasacion has no value; any stored number, 0 included,
-- is an appraisal.
CREATE VIEW "PropiedadesPendientesTasacion" AS
SELECT "NumeroCliente", "NumeroPropiedad", "TipoPropiedad", "Tasacion", "Servicio", "Telefono", "CodigoPostal",
       "Calle", "Numero", "Localidad", "Provincia", "Pais"
FROM "propiedades"
WHERE "Tasacion" IS NULL;

-- Every contract marked as modified, with its client.
CREATE VIEW "ConsultaContratosModificados" AS
SELECT "clientes"."NumeroCliente" AS "Clientes.NumeroCliente", "clientes"."ContratoAsociado" AS "ContratoAsociado",
       "clientes"."TipoCliente" AS "TipoCliente", "clientes"."ClienteAceptado" AS "ClienteAceptado",
       "clientes"."Nombre" AS "Nombre", "clientes"."PrimerApellido" AS "PrimerApellido",
       "clientes"."SegundoApellido" AS "SegundoApellido", "clientes"."NIF" AS "NIF", "clientes"."Edad" AS "Edad",
       "clientes"."Telefono" AS "Telefono", "clientes"."CodigoPostal" AS "CodigoPostal",
       "clientes"."Calle" AS "Calle", "clientes"."Numero" AS "Numero", "clientes"."Localidad" AS "Localidad",
       "clientes"."Provincia" AS "Provincia", "clientes"."Pais" AS "Pais",
       "contratos"."NumeroCliente" AS "Contratos.NumeroCliente", "contratos"."NumeroContrato" AS "NumeroContrato",
       "contratos"."TipoContrato" AS "TipoContrato", "contratos"."ContratoActivo" AS "ContratoActivo",
       "contratos"."ContratoCumplido" AS "ContratoCumplido", "contratos"."FechaAlta" AS "FechaAlta",
       "contratos"."FechaCumplimiento" AS "FechaCumplimiento", "contratos"."ContratoModificado" AS "ContratoModificado"
FROM "contratos"
JOIN "clientes" ON "clientes"."NumeroCliente" = "contratos"."NumeroCliente"
WHERE "contratos"."ContratoModificado";
